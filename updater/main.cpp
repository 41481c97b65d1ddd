// ravindo_update_base: fetches newer catalog files into a folder of the user's choice and records
// where they are.
#include "platform/display.h"
#include "updater/application.h"
#include "updater/umain.h"
#include "updater/updaterdialogs.h"

#include <QApplication>
#include <QNetworkProxyFactory>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (const std::string why = platform::WhyNoDisplay(argc, argv); !why.empty()) {
        std::cerr << "ravindo_update_base: the window needs a display (" << why << ")\n";
        return 1;
    }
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
