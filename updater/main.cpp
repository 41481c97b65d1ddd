// ravindo_update_base: fetches newer catalog files into a folder of the user's choice and records
// where they are.
#include "updater/application.h"
#include "updater/umain.h"
#include "updater/updaterdialogs.h"

#include <QApplication>
#include <QNetworkProxyFactory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ravindo_update_base"));
    updater::SetUpApplication(app);
    // Without a proxy of its own the run uses the system's internet settings.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    platform::SetDialogs(std::make_unique<updater::TUpdaterDialogs>());

    updater::TForm1 form;
    form.show();
    return QApplication::exec();
}
