#include "updater/updaterdialogs.h"

#include "updater/umain.h"

#include <QApplication>
#include <QMessageBox>

namespace updater {

void TUpdaterDialogs::ShowMessage(const std::string& text) {
    QMessageBox::information(QApplication::activeWindow(), TForm1::kCaption, QString::fromStdString(text));
}

bool TUpdaterDialogs::Confirm(const std::string& text) {
    return QMessageBox::question(QApplication::activeWindow(), TForm1::kCaption, QString::fromStdString(text)) ==
           QMessageBox::Yes;
}

} // namespace updater
