// The import of a generated device table into a catalog that already holds 5,000 types: the whole
// run (table read, mask read and written key by key, rows imported) with the dialog answered at
// once, and the part that grows with the table (splitting and importing the rows). Both should
// grow linearly with the table.
#include "editor/import.h"

#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/numformat.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using catalog::TPriborLib;

namespace {

constexpr int kCatalogTypes = 5000;
constexpr int kSizesPerType = 50;

// Pressing "Начать импорт" at once.
class OkForm : public editor::TImportForm {
public:
    void LoadData() override {}
    bool ShowModal() override { return true; }
};

std::unique_ptr<TPriborLib> CatalogOf5000() {
    auto lib = TPriborLib::NewInstance();
    for (int i = 0; i < kCatalogTypes; ++i) {
        auto* pribor = lib->Add();
        pribor->SetTip(i + 2);
        pribor->SetNameP("Type " + std::to_string(i));
    }
    return lib;
}

// A table of `types` device types with 50 sizes each, the type name on the first size's line and
// the height left to the look-up in the name.
std::string TableText(int types) {
    std::string text;
    for (int t = 0; t < types; ++t)
        for (int s = 0; s < kSizesPerType; ++s) {
            if (s == 0) text += "Радиатор " + std::to_string(t) + " высота 500";
            text += ";R" + std::to_string(t) + "-" + std::to_string(400 + s * 100) + ";" +
                    std::to_string(300 + s * 50) + ";" + std::to_string(400 + s * 100) + ";;100;" +
                    std::to_string(5 + s) + ".5;1.25\n";
        }
    return text;
}

constexpr std::string_view kMask =
    "[Maska]\nNameTip=0\nNamePrib=1\nKwt=2\nDlina=3\nVisota=4\nGlub=5\nMassa=6\n"
    "Litr=7\n[Data]\nYesOtherCol=0\nIsKwt=1\nPostav=Bench\n";

// Runs `import` on a fresh catalog of 5,000 types per iteration, timing the import alone.
template <class Import> void Measure(benchmark::State& state, int types, Import import) {
    for (auto _ : state) {
        state.PauseTiming();
        auto lib = CatalogOf5000();
        state.ResumeTiming();
        import(*lib);
        state.PauseTiming();
        if (lib->Items().size() != static_cast<std::size_t>(kCatalogTypes + types))
            state.SkipWithError("wrong number of types imported");
        lib.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(static_cast<std::int64_t>(types) * kSizesPerType);
    state.counters["lines"] = static_cast<double>(types) * kSizesPerType;
}

void BM_ImportCSV(benchmark::State& state) {
    platform::SetDecimalSeparator('.');
    const int types = static_cast<int>(state.range(0));
    const fs::path folder = fs::temp_directory_path() / "catalib_bench_import";
    fs::create_directories(folder);
    const fs::path table = folder / "table.csv";
    platform::WriteFileSafely(table, TableText(types), platform::Backup::None);
    platform::WriteFileSafely(folder / "table.csv.ini", kMask, platform::Backup::None);

    Measure(state, types, [&](TPriborLib& lib) {
        editor::TImport(&lib, [] { return std::make_unique<OkForm>(); }).ImportCSV(table.string(), nullptr);
    });
    fs::remove_all(folder);
}

void BM_ImportRows(benchmark::State& state) {
    platform::SetDecimalSeparator('.');
    const int types = static_cast<int>(state.range(0));
    const std::string text = TableText(types);
    editor::TMaska mask;
    mask.SetNamePrib(1);
    mask.SetKwt(2);
    mask.SetDlina(3);
    mask.SetVisota(4);
    mask.SetGlub(5);
    mask.SetMassa(6);
    mask.SetLitr(7);
    mask.SetIsKwt(true);

    Measure(state, types, [&](TPriborLib& lib) {
        editor::TImport(&lib, nullptr).ImportRows(mask, editor::ParseImportTable(text), nullptr);
    });
}

void TableSizes(benchmark::internal::Benchmark* b) {
    b->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ImportCSV)->Apply(TableSizes);
BENCHMARK(BM_ImportRows)->Apply(TableSizes);

BENCHMARK_MAIN();
