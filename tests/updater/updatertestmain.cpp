// Main of the updater's tests: one QApplication for the run, set up as the program sets it up.
// Listing the tests (at build time) needs no display, so it creates none.
#include "updater/application.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    updater::SetUpApplication(app);
    return RUN_ALL_TESTS();
}
