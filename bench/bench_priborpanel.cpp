// Selecting device types one after another in the editor window over 10,000 types of 20 sizes:
// the panel shows each type (24 show bindings, the coefficient grid, the size grid). Offscreen.
#include "catalog/priborlib.h"
#include "editor/gui/frmpriborlibedit.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <benchmark/benchmark.h>

#include <clocale>
#include <string>
#include <vector>

using catalog::TPriborLib;
using editor::TfrmPriborLibEdit;

namespace {

constexpr int kTypes = 10000;
constexpr int kRowsPerType = 20;
constexpr int kTypesPerSupplier = 50;

// The window over the catalog, its tree loaded, and its type items in tree order.
struct Editor {
    std::unique_ptr<TPriborLib> lib = TPriborLib::NewInstance();
    std::unique_ptr<TfrmPriborLibEdit> window;
    std::vector<QTreeWidgetItem*> items;

    Editor() {
        for (int i = 0; i < kTypes; ++i) {
            auto* pribor = lib->Add();
            pribor->SetTip(i + 2);
            pribor->SetGrup(std::uint8_t(i % 5));
            pribor->SetIzgTerm(std::uint8_t(i % 22));
            pribor->SetNameP("Type " + std::to_string(i));
            pribor->SetPostavka("Supplier " + std::to_string(i / kTypesPerSupplier));
            for (int r = 0; r < kRowsPerType; ++r) {
                auto* row = pribor->Add(false);
                row->SetName("R" + std::to_string(300 + 100 * r));
                row->SetKwt(0.5 + r);
            }
        }
        lib->Update();
        window = std::make_unique<TfrmPriborLibEdit>(nullptr);
        window->SetPriborLib(lib.get());
        window->show();
        if (!QTest::qWaitFor([this] { return !window->IsLoading(); }, 60000)) std::abort();
        for (QTreeWidgetItemIterator it(window->tvPribopLib); *it; ++it)
            if (TfrmPriborLibEdit::ItemPriborClass(*it)) items.push_back(*it);
    }
};

Editor& TheEditor() {
    static Editor editor;
    return editor;
}

// The selection handler alone.
void BM_SelectType(benchmark::State& state) {
    Editor& editor = TheEditor();
    std::size_t next = 0;
    for (auto _ : state)
        editor.window->tvPribopLib->setCurrentItem(editor.items[next++ % editor.items.size()]);
}
BENCHMARK(BM_SelectType)->Unit(benchmark::kMicrosecond);

// The selection and the repaint of what it changed, as a frame.
void BM_SelectTypeAndPaint(benchmark::State& state) {
    Editor& editor = TheEditor();
    std::size_t next = 0;
    for (auto _ : state) {
        editor.window->tvPribopLib->setCurrentItem(editor.items[next++ % editor.items.size()]);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SelectTypeAndPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
