// ravindo_update_base: fetches newer catalog files into a folder of the user's choice and records
// where they are.
#include "updater/umain.h"
#include "updater/updaterdialogs.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QNetworkProxyFactory>
#include <QTranslator>

#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Number texts must not follow a decimal comma of the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("ravindo_update_base"));
    // The program speaks Russian; so do the standard buttons.
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);
    // Without a proxy of its own the run uses the system's internet settings.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    platform::SetDialogs(std::make_unique<updater::TUpdaterDialogs>());

    updater::TForm1 form;
    form.show();
    return QApplication::exec();
}
