// What the host tests share: the built library loaded by file name and its exports resolved by
// name, as the host does; a user sandbox (registry and documents in a temporary folder) with
// catalog files written by the tests' own copy of the catalog code; and modal windows answered
// from a timer. Every test ends by releasing an interface object, so the next one starts on fresh
// catalogs and settings.
#pragma once

#include "host/catalibexports.h"
#include "tests/platform/usersandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace hosttest {

// The exports of the library at CATALIB_LIBRARY, loaded once for the test program.
const host::TExports& Catalib();

// Catalog text (1251) of UTF-8 text.
std::string Cp1251(const std::string& aUtf8);

// A device type of a fixture catalog: supplier, name and the number of its sizes.
struct TypeSpec {
    std::string postavka;
    std::string name;
    int rows = 1;
};

class HostTest : public ::testing::Test {
protected:
    void TearDown() override;

    // A device catalog file of these types (texts in UTF-8), written by the catalog's writer.
    std::filesystem::path WritePriborLib(const std::string& aName, const std::vector<TypeSpec>& aTypes) const;
    // A pipe catalog file of pipe types with these names.
    std::filesystem::path WriteTrubLib(const std::string& aName,
                                       const std::vector<std::string>& aTypes) const;
    // The catalog paths under the current user: PriborLibName and TrubLib.
    void SetPriborLibName(const std::filesystem::path& aFile) const;
    void SetTrubLib(const std::filesystem::path& aFile) const;
    std::u16string PriborLibNameValue() const;

    testenv::UserSandbox sandbox;
};

// Answers the modal windows that open while aCall runs, in order, one answer each, from a timer;
// returns how many it answered. An answer that opens a further modal window must do so queued.
int AnswerModals(std::vector<std::function<void(QWidget&)>> aAnswers, const std::function<void()>& aCall);
// Closes a window, again and again until it is hidden (an editor refuses while its tree loads).
void CloseWhenIdle(QWidget& aWindow);

} // namespace hosttest
