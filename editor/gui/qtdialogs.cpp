/*
 * Implements the platform dialogs with Qt modal boxes and file dialogs parented to the active
 * window. Every message and question box goes through Ask, which shows its text as plain text
 * under the application's display name. File dialogs start at a path joined from folder and name
 * and take a filter converted by QtFileFilter. A cancelled file dialog yields no path, and a
 * cancelled input box yields the preset.
 */
#include "editor/gui/qtdialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace editor {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The initial selection of a file dialog: the folder, with the name in it when there is one.
QString InitialPath(const std::filesystem::path& initialDir, const std::string& initialName) {
    std::filesystem::path path = initialDir / std::filesystem::path(initialName);
    // Goes through the file system's local encoding, as Chosen does on the way back, so non-ASCII
    // folder names survive both ways.
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::optional<std::filesystem::path> Chosen(const QString& fileName) {
    // Qt returns an empty name when the dialog is cancelled, which becomes no path.
    if (fileName.isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

// The texts hold file names and errors: shown as they stand, never as markup.
int Ask(QMessageBox::Icon icon, const std::string& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), FromUtf8(text), buttons,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void QtDialogs::ShowMessage(const std::string& text) {
    Ask(QMessageBox::Information, text, QMessageBox::Ok);
}

void QtDialogs::ShowWarning(const std::string& text) {
    Ask(QMessageBox::Warning, text, QMessageBox::Ok);
}

bool QtDialogs::Confirm(const std::string& text) {
    // Only the Yes button gives true; any other result of the box gives false.
    return Ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::filesystem::path> QtDialogs::OpenFile(const std::string& filter,
                                                         const std::filesystem::path& initialDir,
                                                         const std::string& initialName) {
    return Chosen(QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(),
                                               InitialPath(initialDir, initialName), QtFileFilter(filter)));
}

std::optional<std::filesystem::path> QtDialogs::SaveFile(const std::string& filter,
                                                         const std::filesystem::path& initialDir,
                                                         const std::string& initialName) {
    // The caller asks before a file is replaced: the name typed may become another file.
    return Chosen(QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(),
                                               InitialPath(initialDir, initialName), QtFileFilter(filter),
                                               nullptr, QFileDialog::DontConfirmOverwrite));
}

std::string QtDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                const std::string& preset) {
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), FromUtf8(caption), FromUtf8(prompt),
                                         QLineEdit::Normal, FromUtf8(preset), &ok);
    // On cancel the preset comes back unchanged, so the caller cannot tell a cancel from an
    // accepted preset.
    return ok ? text.toStdString() : preset;
}

QString QtFileFilter(std::string_view filter) {
    const QStringList parts = QString::fromUtf8(filter.data(), qsizetype(filter.size())).split(u'|');
    QStringList entries;
    // Steps over title and pattern pairs. For example, "A|*.a;*.b;|B" splits into A, "*.a;*.b;"
    // and B. At i=0 this gives "A (*.a *.b)", with the empty pattern skipped. At i=2, 3<3 fails,
    // so the lone B is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i] + QStringLiteral(" (") + parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ') +
                       u')';
    return entries.join(u";;");
}

} // namespace editor
