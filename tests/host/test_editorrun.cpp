// The catalog editor run through the library, its window answered and closed by the test.
#include "tests/host/hostfixture.h"

#include "platform/ansipath.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>

#include <string>

namespace fs = std::filesystem;
using namespace hosttest;
using editor::IPriborLib;

namespace {

// Two suppliers with one type each; a type's sizes default to one row, and the editor's tree is
// later expected to hold two top-level items.
const std::vector<TypeSpec> kTypes = {{"Альфа", "Тип 1"}, {"Бета", "Тип 2"}};

using EditorRunTest = HostTest;

// The export runs with nothing loaded yet. The one answer keeps the window in a QPointer, notes
// the status label's text and closes the window; the QPointer then shows whether the window is
// ever deleted.
TEST_F(EditorRunTest, AnEmptyCatalogIsReadFirstAndTheClosedWindowStaysUntilTheRelease) {
    const fs::path file = WritePriborLib("Pribor.libx", kTypes);
    SetPriborLibName(file);
    QPointer<QWidget> window;
    QString status;
    EXPECT_EQ(AnswerModals({[&](QWidget& shown) {
                               window = &shown;
                               status = shown.findChild<QLabel*>("txtStatus2")->text();
                               CloseWhenIdle(shown);
                           }},
                           [] { EXPECT_TRUE(Catalib().ExecutePriborLibEdit()); }),
              1);
    // The status bar names the configured file, so the empty catalog was read from the registry's
    // path before the window opened.
    EXPECT_EQ(status, QString::fromStdString(file.string()));
    ASSERT_TRUE(window);
    // Closing only hides the editor; the window object lives on with its filled tree.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->findChild<QTreeWidget*>("tvPribopLib")->topLevelItemCount(), 2);

    // This interface shares the catalog the editor filled, so both supplier groups are already
    // there.
    IPriborLib* lib = Catalib().GetPriborLibExp();
    EXPECT_EQ(lib->PriborPostavList()->size(), 2u); // the edited catalog stays in memory
    lib->Release();
    // The QPointer went null at the last release, while that release still frees the catalog after
    // the window.
    EXPECT_FALSE(window); // freed before the catalog it shows
}

TEST_F(EditorRunTest, ACatalogThatHoldsTypesIsNotReadAgain) {
    const fs::path file = WritePriborLib("Pribor.libx", kTypes);
    SetPriborLibName(file);
    IPriborLib* lib = Catalib().GetPriborLibExp();
    lib->LoadPriborLib();
    // With the file gone, any new read would throw; the editor still opens and both groups remain,
    // so a catalog that holds types is not read again.
    fs::remove(file);
    EXPECT_EQ(AnswerModals({[](QWidget& shown) { CloseWhenIdle(shown); }},
                           [lib] { EXPECT_TRUE(lib->ExecutePriborLibEdit()); }),
              1);
    EXPECT_EQ(lib->PriborPostavList()->size(), 2u);
    lib->Release();
}

TEST_F(EditorRunTest, APathSavedInTheEditorIsWrittenBackAtTheRelease) {
    const fs::path file = WritePriborLib("Pribor.libx", kTypes);
    const fs::path saved = sandbox.Temp() / "saved.libx";
    SetPriborLibName(file);
    IPriborLib* lib = Catalib().GetPriborLibExp();
    // Triggered queued, so the save dialog opens only after this answer returns, as AnswerModals
    // requires of an answer that opens another modal window.
    const auto save = [](QWidget& shown) {
        QMetaObject::invokeMethod(shown.findChild<QAction*>("mniSave"), &QAction::trigger,
                                  Qt::QueuedConnection);
    };
    const auto chooseFile = [&](QWidget& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(files, nullptr);
        // A shown dialog leaves a name field that has the focus as the user typed it: the name
        // goes in only once the field has none.
        if (QWidget* focus = files->focusWidget()) focus->clearFocus();
        files->selectFile(QString::fromStdString(saved.string()));
        // QFileDialog's own accept is protected; calling it through QDialog reaches the override
        // by virtual dispatch, which takes the selected name.
        static_cast<QDialog*>(files)->accept();
    };
    // Three answers in order: trigger the save, answer its file dialog, then close the editor.
    EXPECT_EQ(AnswerModals({save, chooseFile, [](QWidget& shown) { CloseWhenIdle(shown); }},
                           [lib] { lib->ExecutePriborLibEdit(); }),
              3);
    EXPECT_TRUE(fs::is_regular_file(saved));
    EXPECT_EQ(std::string(lib->GetPriborLibName()), saved.string());
    // The object already reports the saved path, but the registry keeps the old one until the
    // release.
    EXPECT_EQ(PriborLibNameValue(), platform::AnsiToUtf16(file.string()));
    lib->Release();
    // The release writes the saved path back, and the next export call reads it from there.
    EXPECT_EQ(PriborLibNameValue(), platform::AnsiToUtf16(saved.string()));
    EXPECT_EQ(std::string(Catalib().GetPriborLibName()), saved.string());
}

} // namespace
