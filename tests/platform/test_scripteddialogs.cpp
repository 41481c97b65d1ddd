/*
 * Scripted dialogs answer from queues set up beforehand and record every request made of them.
 * File dialogs take the next entry of fileAnswers, where nullopt or an empty queue means
 * cancelled. Input boxes take the next entry of inputAnswers and fall back to the preset text once
 * that queue is empty.
 */
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptedDialogsTest, FileAndInputBoxesAnswerFromTheirQueues) {
    platform::ScriptedDialogs scripted;
    scripted.fileAnswers = {std::filesystem::path("/t/a.csv"), std::nullopt};
    scripted.inputAnswers = {"5"};
    // The calls go through the Dialogs interface, as the program's code would make them.
    platform::Dialogs& dialogs = scripted;
    EXPECT_EQ(dialogs.OpenFile("*.csv|*.csv"), std::filesystem::path("/t/a.csv"));
    EXPECT_EQ(dialogs.SaveFile("*.lib|*.lib", "/d", "Pribor.lib"), std::nullopt);
    EXPECT_EQ(dialogs.OpenFile("*.csv|*.csv"), std::nullopt) << "an empty queue cancels";
    EXPECT_EQ(dialogs.InputBox("О приборе", "№ Столбца", "1"), "5");
    EXPECT_EQ(dialogs.InputBox("О приборе", "№ Столбца", "1"), "1") << "cancelled: the preset";
    // All three file requests are recorded, including the cancelled save, whose filter, folder and
    // name are kept as passed.
    ASSERT_EQ(scripted.fileRequests.size(), 3u);
    EXPECT_TRUE(scripted.fileRequests[1].save);
    EXPECT_EQ(scripted.fileRequests[1].filter, "*.lib|*.lib");
    EXPECT_EQ(scripted.fileRequests[1].initialDir, "/d");
    EXPECT_EQ(scripted.fileRequests[1].initialName, "Pribor.lib");
    ASSERT_EQ(scripted.inputs.size(), 2u);
    EXPECT_EQ(scripted.inputs[0].prompt, "№ Столбца");
}

} // namespace
