// The catalog editor's tree, offscreen: a load of generated catalogs of 100, 1,000 and 10,000
// suppliers with 10 types each, and of 10,000 suppliers with one type each (one hand-over per
// supplier), from LoadTree until the load has finished (every step handed to the UI thread and run
// there), and the refresh that then expands every item of 100,000 type items. Both should grow
// linearly with the catalog.
#include "catalog/priborlib.h"
#include "editor/gui/frmpriborlibedit.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

using catalog::TPriborLib;
using editor::TfrmPriborLibEdit;

namespace {

constexpr int kRowsPerType = 5;

// The window over a catalog of `suppliers` suppliers with `types` types each, shown, its first
// load done.
struct Editor {
    std::unique_ptr<TPriborLib> lib = TPriborLib::NewInstance();
    std::unique_ptr<TfrmPriborLibEdit> window;

    Editor(int suppliers, int types) {
        for (int s = 0; s < suppliers; ++s)
            for (int t = 0; t < types; ++t) {
                auto* pribor = lib->Add();
                pribor->SetTip(s * types + t + 2);
                pribor->SetGrup(std::uint8_t(t % 5));
                pribor->SetNameP("Type " + std::to_string(s) + "-" + std::to_string(t));
                pribor->SetPostavka("Supplier " + std::to_string(s));
                for (int r = 0; r < kRowsPerType; ++r)
                    pribor->Add(false);
            }
        lib->Update();
        window = std::make_unique<TfrmPriborLibEdit>(nullptr);
        window->SetPriborLib(lib.get());
        window->show();
        WaitForLoad();
    }

    void WaitForLoad() const {
        while (window->IsLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What the load left for the event loop: the tree's layout and painting.
        QCoreApplication::processEvents();
    }
};

// The editors made so far, by suppliers and types per supplier; main frees them while the
// application still runs.
std::map<std::pair<int, int>, std::unique_ptr<Editor>>& Editors() {
    static std::map<std::pair<int, int>, std::unique_ptr<Editor>> editors;
    return editors;
}

const Editor& EditorOf(const benchmark::State& state) {
    const int suppliers = int(state.range(0)), types = int(state.range(1));
    auto& editor = Editors()[{suppliers, types}];
    if (!editor) editor = std::make_unique<Editor>(suppliers, types);
    return *editor;
}

void BM_LoadTree(benchmark::State& state) {
    const Editor& editor = EditorOf(state);
    for (auto _ : state) {
        editor.window->LoadTree();
        editor.WaitForLoad();
    }
    const std::int64_t typeItems = state.range(0) * state.range(1);
    state.SetItemsProcessed(state.iterations() * typeItems);
    state.counters["type_items"] = double(typeItems);
}
BENCHMARK(BM_LoadTree)
    ->ArgNames({"suppliers", "types"})
    ->Args({100, 10})
    ->Args({1000, 10})
    ->Args({10000, 10})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_RefreshAll(benchmark::State& state) {
    const Editor& editor = EditorOf(state);
    for (auto _ : state) {
        editor.window->RefreshAll();
        editor.WaitForLoad();
        if (!editor.window->tvPribopLib->topLevelItem(0)->isExpanded()) state.SkipWithError("not expanded");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_RefreshAll)->ArgNames({"suppliers", "types"})->Args({10000, 10})->Unit(benchmark::kMillisecond);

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
    // The windows go before the application they live in.
    Editors().clear();
    return 0;
}
