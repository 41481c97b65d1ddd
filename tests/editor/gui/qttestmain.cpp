// Main of the window tests: one QApplication for the whole run, with Qt's texts in Russian as in
// the programs. Listing the tests (at build time) needs no display, so it creates none.
#include "editor/gui/translations.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    // QApplication takes the C locale from the environment; numbers must not turn to decimal commas.
    std::setlocale(LC_NUMERIC, "C");
    editor::InstallRussianTranslations(app);
    return RUN_ALL_TESTS();
}
