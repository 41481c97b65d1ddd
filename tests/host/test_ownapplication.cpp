// The library in a host without Qt of its own: it makes the application and keeps the host's C
// locale. Its own program, since the application then lives until the process ends.
#include "tests/host/hostfixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <clocale>

namespace {

using namespace hosttest;

QStringList gMessages;

// Runs in the library's new application: closes each message box, noting its text.
void AnswerMessageBoxes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            gMessages << box->text();
            box->close();
        }
    });
    timer->start(20);
}

TEST(OwnApplicationTest, TheLibraryMakesOneApplicationAndKeepsTheHostsLocale) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    testenv::ScopedEnv env;
    env.Set("LC_ALL", "C.UTF-8"); // what a new QApplication would take for the whole C locale
    std::setlocale(LC_ALL, "C");
    qAddPreRoutine(AnswerMessageBoxes);

    EXPECT_FALSE(Catalib().ExecuteTrubLibEdit());
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{"catalib"}); // its arguments stay alive
    EXPECT_NE(application->findChild<QTranslator*>(), nullptr);       // Russian standard buttons

    EXPECT_FALSE(Catalib().ExecuteTrubLibEdit());
    EXPECT_EQ(QCoreApplication::instance(), application);
    const QString message = "Редактор базы труб не доступен в этой версии.";
    EXPECT_EQ(gMessages, QStringList({message, message}));
}

} // namespace
