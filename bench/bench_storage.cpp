// Device catalog files of generated catalogs of 5,000 types with 20 sizes each and of 100,000
// types with 10. Open of the compressed XML is measured against reading, inflating and parsing
// alone, Save against serialising, deflating and writing the parsed document of the same file
// alone, with the memory an open catalog holds; the old binary layout is measured on its own, and
// the file write of a save with and without flushing it to the disk.
#include "catalog/priborlib.h"
#include "catalog/storage.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/numformat.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using catalog::TPriborLib;
using Storage = catalog::TStorage<TPriborLib>;

namespace {

std::unique_ptr<TPriborLib> GeneratedCatalog(int aTypes, int aRows) {
    auto lib = TPriborLib::NewInstance();
    const std::string supplier = platform::Utf8ToCp1251("Поставщик ");
    const std::string panel = platform::Utf8ToCp1251("Панель ");
    for (int t = 0; t < aTypes; ++t) {
        auto& pribor = *lib->Add();
        pribor.SetNameP(panel + std::to_string(t));
        pribor.SetPostavka(supplier + std::to_string(t / 50));
        pribor.SetTip(t + 2);
        pribor.SetSekcPribor(t % 10 == 0);
        pribor.SetA(1000 + t * 0.25);
        for (int r = 0; r < aRows; ++r) {
            auto& row = *pribor.Add(false);
            row.SetName(std::to_string(t) + "-" + std::to_string(r));
            row.SetTip(pribor.Tip());
            row.SetKwt(0.25 + r * 0.137);
            row.SetGlub(100);
            row.SetMas(10.25 + r);
            row.SetLitr(1.5 + r * 0.1);
            row.SetDlina(400 + r * 100);
            row.SetVisota(500);
        }
    }
    return lib;
}

// A generated catalog and its files, made once per size.
struct Files {
    fs::path folder;
    fs::path libx;
    fs::path lib;
    std::unique_ptr<TPriborLib> catalog;

    Files(int aTypes, int aRows)
        : folder(fs::temp_directory_path() /
                 ("catalib_bench_storage_" + std::to_string(aTypes) + "x" + std::to_string(aRows))),
          libx(folder / "Pribor.libx"), lib(folder / "Pribor.lib"), catalog(GeneratedCatalog(aTypes, aRows)) {
        platform::SetDecimalSeparator(',');
        fs::create_directories(folder);
        catalog->Save(libx);
        catalog->SaveOld(lib);
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// The catalog of the benchmark's two arguments, types and rows per type.
Files& Shared(const benchmark::State& state) {
    static std::map<std::pair<int, int>, std::unique_ptr<Files>> files;
    const std::pair<int, int> size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::unique_ptr<Files>& made = files[size];
    if (!made) made = std::make_unique<Files>(size.first, size.second);
    return *made;
}

// The two sizes measured: 5,000 types of 20 rows and 100,000 types of 10 rows.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({5000, 20})->Args({100000, 10})->Unit(benchmark::kMillisecond);
}

// Collects the serialised document.
class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& aText) : fText(aText) {}
    void write(const void* data, std::size_t size) override {
        fText.append(static_cast<const char*>(data), size);
    }

private:
    std::string& fText;
};

// The floor of Open: reading the file, inflating it and parsing the document, nothing more.
void ReadInflateParse(const fs::path& aLibx) {
    const std::string bytes = platform::ReadWholeFile(aLibx);
    std::string xml;
    Storage::DecompressStream(bytes, xml);
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer_inplace(xml.data(), xml.size()));
}

// The floor of Save: serialising a document of the same file, deflating and writing it safely.
void SerialiseDeflateWrite(const pugi::xml_document& aDocument, const fs::path& aTarget) {
    std::string xml;
    StringWriter writer(xml);
    aDocument.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    std::string compressed;
    Storage::ComressStream(xml, compressed, catalog::TCompressionLevel::clFastest);
    platform::WriteFileSafely(aTarget, compressed, platform::Backup::KeepBak);
}

// Times an operation against its floor, the two taken in turn on every iteration, so that both meet
// the same machine and heap: the reported time is the operation's, floor_ms the floor's, and
// to_floor their ratio.
template <class Floor, class Operation>
void AgainstFloor(benchmark::State& state, Floor aFloor, Operation aOperation) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration aTime) { return std::chrono::duration<double>(aTime).count(); };
    double floor = 0, operation = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        aFloor();
        const auto middle = Clock::now();
        aOperation();
        const auto end = Clock::now();
        floor += seconds(middle - start);
        operation += seconds(end - middle);
        state.SetIterationTime(seconds(end - middle));
    }
    state.counters["floor_ms"] = floor * 1000 / static_cast<double>(state.iterations());
    state.counters["to_floor"] = operation / floor;
}

// (a) Open of the compressed XML, Update included, against reading, inflating and parsing alone.
void BM_Open(benchmark::State& state) {
    const fs::path& libx = Shared(state).libx;
    const auto lib = TPriborLib::NewInstance();
    AgainstFloor(
        state, [&libx] { ReadInflateParse(libx); }, [&] { lib->Open(libx); });
}
BENCHMARK(BM_Open)->Apply(Sizes)->UseManualTime();

// (b) Save of the compressed XML, backup included, against serialising the parsed document of the
// same file, deflating and writing it alone.
void BM_Save(benchmark::State& state) {
    Files& files = Shared(state);
    std::string text;
    Storage::DecompressStream(platform::ReadWholeFile(files.libx), text);
    pugi::xml_document document;
    document.load_buffer_inplace(text.data(), text.size());
    const fs::path floor = files.folder / "floor.libx";
    AgainstFloor(
        state, [&] { SerialiseDeflateWrite(document, floor); },
        [&files] { files.catalog->Save(files.libx); });
}
BENCHMARK(BM_Save)->Apply(Sizes)->UseManualTime();

// Bytes the heap holds for C++ objects, counted by the operators new and delete below while counting
// is on: Open reads a long text on two threads, each allocating from an arena of its own, and the
// allocator's own statistics cover only the first arena.
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gHeldBytes{0};

double HeapBytes() {
    return static_cast<double>(gHeldBytes.load());
}

// A block's size as the heap spends it: what it can hold and the allocator's word before it.
std::int64_t HeldSize(void* aBlock) {
    return static_cast<std::int64_t>(malloc_usable_size(aBlock) + sizeof(std::size_t));
}

// The resident high-water mark of the process, in bytes, after it was reset to the present.
double PeakResidentBytes(bool aReset) {
    if (aReset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024;
    return 0;
}

// (c) Memory of an open catalog: the heap it holds per type (rows apart) and per row, its whole
// heap against the size of its XML text, and the resident peak of Open beyond the memory before.
void BM_OpenMemory(benchmark::State& state) {
    Files& files = Shared(state);
    std::string xml;
    Storage::DecompressStream(platform::ReadWholeFile(files.libx), xml);
    const double types = static_cast<double>(state.range(0)),
                 rows = types * static_cast<double>(state.range(1));
    for (auto _ : state) {
        malloc_trim(0);
        gCounting = true;
        const double before = HeapBytes();
        const double residentBefore = PeakResidentBytes(true);
        auto lib = TPriborLib::NewInstance();
        lib->Open(files.libx);
        const double peak = PeakResidentBytes(false) - residentBefore;
        const double whole = HeapBytes() - before;
        for (const auto& pribor : lib->Items())
            pribor->SetItems(std::make_unique<catalog::TPriborStrList>());
        const double withoutRows = HeapBytes() - before;
        state.counters["bytes_per_type"] = withoutRows / types;
        state.counters["bytes_per_row"] = (whole - withoutRows) / rows;
        state.counters["catalog_to_xml"] = whole / static_cast<double>(xml.size());
        state.counters["open_peak_to_xml"] = peak / static_cast<double>(xml.size());
        gCounting = false;
    }
}
BENCHMARK(BM_OpenMemory)->Apply(Sizes)->UseRealTime()->Iterations(1);

// (d) The file write of Save alone: temporary file flushed to the disk, backup, rename, folder
// flushed.
void BM_WriteFileSafely(benchmark::State& state) {
    const std::string bytes = platform::ReadWholeFile(Shared(state).libx);
    const fs::path target = Shared(state).folder / "write.libx";
    for (auto _ : state)
        platform::WriteFileSafely(target, bytes, platform::Backup::KeepBak);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_WriteFileSafely)->Args({5000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();

// (e) The same steps without flushing to the disk: (d) less (e) is what durable saves cost.
void BM_WriteWithoutFlush(benchmark::State& state) {
    const std::string bytes = platform::ReadWholeFile(Shared(state).libx);
    const fs::path folder = Shared(state).folder;
    const fs::path target = folder / "write.libx", tmp = folder / "write.tmp",
                   bak = folder / "write.libx.bak";
    for (auto _ : state) {
        std::ofstream(tmp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::error_code ignored;
        fs::remove(bak, ignored);
        fs::rename(target, bak, ignored);
        fs::rename(tmp, target);
    }
}
BENCHMARK(BM_WriteWithoutFlush)->Args({5000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenOld(benchmark::State& state) {
    const fs::path& lib = Shared(state).lib;
    const auto read = TPriborLib::NewInstance();
    for (auto _ : state)
        read->Open(lib);
}
BENCHMARK(BM_OpenOld)->Args({5000, 20})->Unit(benchmark::kMillisecond);

void BM_SaveOld(benchmark::State& state) {
    Files& files = Shared(state);
    for (auto _ : state)
        files.catalog->SaveOld(files.lib);
}
BENCHMARK(BM_SaveOld)->Args({5000, 20})->Unit(benchmark::kMillisecond);

} // namespace

void* operator new(std::size_t aSize) {
    void* block = std::malloc(aSize == 0 ? 1 : aSize);
    if (block == nullptr) throw std::bad_alloc();
    if (gCounting.load(std::memory_order_relaxed)) gHeldBytes += HeldSize(block);
    return block;
}

void operator delete(void* aBlock) noexcept {
    if (aBlock != nullptr && gCounting.load(std::memory_order_relaxed)) gHeldBytes -= HeldSize(aBlock);
    std::free(aBlock);
}

void operator delete(void* aBlock, std::size_t) noexcept {
    operator delete(aBlock);
}

int main(int argc, char** argv) {
    // On a virtual machine a page fault costs more than the parsing it interrupts: freed memory
    // stays in the process, so that every benchmark meets the same warm heap.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
