#include "updater/application.h"

#include "updater/umain.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <clocale>

namespace updater {

void SetUpApplication(QApplication& app) {
    // QApplication takes the C locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    // The name the desktop shows for the program is its own title.
    QApplication::setApplicationDisplayName(TForm1::kCaption);
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

} // namespace updater
