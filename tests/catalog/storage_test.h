// The fixture of the storage tests: a temporary folder, message boxes recorded instead of shown,
// and the regional settings the tests rely on, put back afterwards.
#pragma once

#include "catalog/catalogerror.h"
#include "tests/support/scripteddialogs.h"
#include "platform/files.h"
#include "platform/numformat.h"
#include "tests/catalog/storage_fixtures.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

namespace storagetest {

class StorageTest : public ::testing::Test {
protected:
    StorageTest() {
        auto dialogs = std::make_unique<platform::ScriptedDialogs>();
        messages = &dialogs->messages;
        previousDialogs = platform::SetDialogs(std::move(dialogs));
        platform::SetDecimalSeparator(',');
        platform::SetShortDateFormat("dd/MM/yyyy");
        platform::SetDateSeparator('.');
    }
    ~StorageTest() override {
        platform::SetDialogs(std::move(previousDialogs));
        platform::SetDecimalSeparator(decimalSeparator);
        platform::SetShortDateFormat(shortDateFormat);
        platform::SetDateSeparator(dateSeparator);
    }

    std::filesystem::path File(const std::string& aName) const { return folder.Path() / aName; }

    // Loads file content through the layout test, as Open would after reading the file.
    void LoadBytes(TPriborLib& aLib, std::string_view aBytes) {
        catalog::TStoragePriborLib(aLib).LoadBytes(aBytes, "test.lib");
    }

    testenv::TempFolder folder;
    std::vector<std::string>* messages = nullptr;

private:
    std::unique_ptr<platform::Dialogs> previousDialogs;
    const char decimalSeparator = platform::DecimalSeparator();
    const std::string shortDateFormat = platform::ShortDateFormat();
    const char dateSeparator = platform::DateSeparator();
};

} // namespace storagetest
