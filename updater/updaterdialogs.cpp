#include "updater/updaterdialogs.h"

#include "updater/umain.h"

#include <QApplication>
#include <QMessageBox>

namespace updater {

namespace {

// The texts may hold names from the update server: shown as they stand, never as markup.
QMessageBox::StandardButton Ask(QMessageBox::Icon icon, const std::string& text,
                                QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, TForm1::kCaption, QString::fromStdString(text), buttons,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void TUpdaterDialogs::ShowMessage(const std::string& text) {
    Ask(QMessageBox::Information, text, QMessageBox::Ok);
}

bool TUpdaterDialogs::Confirm(const std::string& text) {
    return Ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace updater
