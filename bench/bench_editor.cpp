// The catalog editor's tree, offscreen: a load of generated catalogs of 100, 1,000 and 10,000
// suppliers with 10 types each, from LoadTree until the load has finished (every step handed
// to the UI thread and run there), and the refresh that then expands every item of 100,000 type
// items. Both should grow linearly with the catalog.
#include "catalog/priborlib.h"
#include "editor/gui/frmpriborlibedit.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using catalog::TPriborLib;
using editor::TfrmPriborLibEdit;

namespace {

constexpr int kTypesPerSupplier = 10;
constexpr int kRowsPerType = 5;

// The window over a catalog of `suppliers` suppliers, shown, its first load done.
struct Editor {
    std::unique_ptr<TPriborLib> lib = TPriborLib::NewInstance();
    std::unique_ptr<TfrmPriborLibEdit> window;

    explicit Editor(int suppliers) {
        for (int s = 0; s < suppliers; ++s)
            for (int t = 0; t < kTypesPerSupplier; ++t) {
                auto* pribor = lib->Add();
                pribor->SetTip(s * kTypesPerSupplier + t + 2);
                pribor->SetGrup(std::uint8_t(t % 5));
                pribor->SetNameP("Type " + std::to_string(s) + "-" + std::to_string(t));
                pribor->SetPostavka("Supplier " + std::to_string(s));
                for (int r = 0; r < kRowsPerType; ++r) pribor->Add(false);
            }
        lib->Update();
        window = std::make_unique<TfrmPriborLibEdit>(nullptr);
        window->SetPriborLib(lib.get());
        window->show();
        WaitForLoad();
    }

    void WaitForLoad() const {
        while (window->IsLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What the load left for the event loop: the tree's layout and painting.
        QCoreApplication::processEvents();
    }
};

Editor& EditorOf(int suppliers) {
    static std::map<int, std::unique_ptr<Editor>> editors;
    auto& editor = editors[suppliers];
    if (!editor) editor = std::make_unique<Editor>(suppliers);
    return *editor;
}

void BM_LoadTree(benchmark::State& state) {
    const Editor& editor = EditorOf(int(state.range(0)));
    for (auto _ : state) {
        editor.window->LoadTree();
        editor.WaitForLoad();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kTypesPerSupplier);
    state.counters["type_items"] = double(state.range(0) * kTypesPerSupplier);
}
BENCHMARK(BM_LoadTree)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RefreshAll(benchmark::State& state) {
    const Editor& editor = EditorOf(int(state.range(0)));
    for (auto _ : state) {
        editor.window->RefreshAll();
        editor.WaitForLoad();
        if (!editor.window->tvPribopLib->topLevelItem(0)->isExpanded()) state.SkipWithError("not expanded");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kTypesPerSupplier);
}
BENCHMARK(BM_RefreshAll)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // No display needed, unless one is asked for.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
