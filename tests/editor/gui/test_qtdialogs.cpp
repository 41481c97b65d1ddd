/*
 * Tests the Qt-backed dialogs: the conversion of pipe-separated filters into Qt's "label
 * (patterns)" form, and the message, question, input and file boxes. Each box test calls OnNextBox
 * before the blocking dialog call. The queued zero-delay timer then fires inside the box's own
 * modal loop, where it reads or answers the box. The dialog call then returns, and the test checks
 * its result together with what the act captured.
 */
#include "editor/gui/qtdialogs.h"

#include "platform/files.h"
#include "tests/platform/testenv.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using editor::QtDialogs;

namespace {

// Acts on the modal box that the next call opens, and rejects it if it is still open afterwards,
// so that no test ever waits on a box.
template <class Box> void OnNextBox(std::function<void(Box&)> act) {
    // OnNextBox returns before the timer fires, so the lambda must capture act by value. A
    // zero-delay single shot runs only once control reaches an event loop, and here that is the
    // modal loop the next dialog call starts.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<Box*>(modal);
        if (box)
            act(*box);
        else
            ADD_FAILURE() << "no box of the expected kind";
        // Only a box still visible is rejected. An act that already clicked or accepted stands,
        // and an act that only reads still ends the modal loop.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) dialog->reject();
    });
}

TEST(QtDialogsTest, FiltersInQtForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"*.libx|*.libx", "*.libx (*.libx)"},
        {"*.csv|*.csv|*.lib|*.lib", "*.csv (*.csv);;*.lib (*.lib)"},
        {"*.libx|*.libx;*.lib|*.lib", "*.libx (*.libx *.lib)"},
        {"Таблицы|*.csv", "Таблицы (*.csv)"},
        {"", ""},
    };
    for (const auto& [filter, qt] : cases)
        EXPECT_EQ(editor::QtFileFilter(filter).toStdString(), qt) << filter;
}

TEST(QtDialogsTest, ConfirmIsTrueForYesOnly) {
    QtDialogs dialogs;
    // Each button needs its own OnNextBox, because each timer fires once. The text is captured to
    // show that the question reaches the box unchanged.
    for (auto button : {QMessageBox::Yes, QMessageBox::No}) {
        QString shown;
        OnNextBox<QMessageBox>([&](QMessageBox& box) {
            shown = box.text();
            box.button(button)->click();
        });
        EXPECT_EQ(dialogs.Confirm("Удалить выделенные ТИПы приборов ?"), button == QMessageBox::Yes);
        EXPECT_EQ(shown.toStdString(), "Удалить выделенные ТИПы приборов ?");
    }
}

TEST(QtDialogsTest, MessageShowsItsText) {
    QtDialogs dialogs;
    QString shown;
    OnNextBox<QMessageBox>([&](QMessageBox& box) {
        shown = box.text();
        box.accept();
    });
    dialogs.ShowMessage("Отсутствует файл: x");
    EXPECT_EQ(shown.toStdString(), "Отсутствует файл: x");
}

// File names and errors may look like markup: they are shown as they stand, each in its kind of box.
TEST(QtDialogsTest, MessagesQuestionsAndWarningsAreShownAsPlainText) {
    QtDialogs dialogs;
    const std::string text = "Отсутствует файл: /tmp/<b>x</b>.libx";
    const std::tuple<const char*, QMessageBox::Icon, std::function<void()>> cases[] = {
        {"message", QMessageBox::Information, [&] { dialogs.ShowMessage(text); }},
        {"question", QMessageBox::Question, [&] { dialogs.Confirm(text); }},
        {"warning", QMessageBox::Warning, [&] { dialogs.ShowWarning(text); }},
    };
    // These acts only read, and OnNextBox's reject closes each box, so Confirm's answer is not
    // checked here.
    for (const auto& [what, icon, call] : cases) {
        SCOPED_TRACE(what);
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
        QString shown;
        OnNextBox<QMessageBox>([&](QMessageBox& box) {
            format = box.textFormat();
            shownIcon = box.icon();
            shown = box.text();
        });
        call();
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(shownIcon, icon);
        EXPECT_EQ(shown.toStdString(), text);
    }
}

TEST(QtDialogsTest, InputBoxGivesTheAnswerOrThePresetWhenCancelled) {
    QtDialogs dialogs;
    // The first box is accepted after an edit. The answer comes back as typed, spaces included, so
    // InputBox does not trim it.
    OnNextBox<QInputDialog>([](QInputDialog& box) {
        EXPECT_EQ(box.windowTitle().toStdString(), "О приборе");
        EXPECT_EQ(box.labelText().toStdString(), "№ Столбца");
        EXPECT_EQ(box.textValue().toStdString(), "1");
        box.setTextValue(" 6 ");
        box.accept();
    });
    EXPECT_EQ(dialogs.InputBox("О приборе", "№ Столбца", "1"), " 6 ");
    // The box is edited to "7" and then rejected, so the preset "1" comes back, not the edit.
    OnNextBox<QInputDialog>([](QInputDialog& box) {
        box.setTextValue("7");
        box.reject();
    });
    EXPECT_EQ(dialogs.InputBox("О приборе", "№ Столбца", "1"), "1");
}

TEST(QtDialogsTest, FileDialogsStartWhereAskedAndGiveTheChoice) {
    testenv::TempFolder dir;
    const std::filesystem::path existing = dir.Path() / "Таблица.csv";
    // A real file is written so that the open dialog can select an existing one.
    platform::WriteFileSafely(existing, "a;b", platform::Backup::None);
    QtDialogs dialogs;

    OnNextBox<QFileDialog>([&](QFileDialog& box) {
        // The pipe filter reaches the dialog already in Qt form, and the dialog starts in the
        // folder passed.
        EXPECT_EQ(box.nameFilters().join(";;").toStdString(), "*.libx (*.libx *.lib)");
        EXPECT_EQ(box.directory().absolutePath().toStdString(), dir.Path().string());
        box.selectFile(QString::fromStdString(existing.string()));
        QMetaObject::invokeMethod(&box, "accept"); // protected in QFileDialog
    });
    EXPECT_EQ(dialogs.OpenFile("*.libx|*.libx;*.lib|*.lib", dir.Path(), "Pribor.libx"), existing);

    OnNextBox<QFileDialog>([&](QFileDialog& box) {
        EXPECT_EQ(box.acceptMode(), QFileDialog::AcceptSave);
        // With this option the dialog asks no overwrite question, so any such question is left to
        // the caller.
        EXPECT_TRUE(box.testOption(QFileDialog::DontConfirmOverwrite)) << "the caller asks for the file";
        box.selectFile(QString::fromStdString((dir.Path() / "Новый.libx").string()));
        QMetaObject::invokeMethod(&box, "accept"); // protected in QFileDialog
    });
    EXPECT_EQ(dialogs.SaveFile("*.libx|*.libx", dir.Path(), "Pribor.libx"), dir.Path() / "Новый.libx");

    // A rejected dialog, even one given an empty folder and name, gives nullopt rather than a
    // path.
    OnNextBox<QFileDialog>([](QFileDialog& box) { box.reject(); });
    EXPECT_EQ(dialogs.OpenFile("*.csv|*.csv", {}, {}), std::nullopt);
}

} // namespace
