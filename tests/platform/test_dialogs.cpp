/*
 * Checks the process-wide dialog hook: SetDialogs installs an object and hands back the one it
 * replaced, and CurrentDialogs sends every message, warning and question to whatever is installed.
 * With nothing installed, a default writes to standard error and answers no. The fixture empties
 * the hook before each test and restores it after, so each test starts from the default.
 */
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Puts back whatever was installed before the test.
class DialogsTest : public testing::Test {
protected:
    // SetDialogs(nullptr) hands back the object installed so far and leaves the default in place;
    // it is kept so that TearDown can put it back.
    void SetUp() override { previous_ = SetDialogs(nullptr); }
    void TearDown() override { SetDialogs(std::move(previous_)); }

private:
    std::unique_ptr<Dialogs> previous_;
};

} // namespace

TEST_F(DialogsTest, DefaultWritesToStandardErrorAndAnswersNo) {
    testing::internal::CaptureStderr();
    CurrentDialogs().ShowMessage("Ошибка: файл не найден");
    const bool answer = CurrentDialogs().Confirm("Удалить тип?");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer);
    EXPECT_EQ(output, "message: Ошибка: файл не найден\nquestion: Удалить тип? (answered no)\n");
}

TEST_F(DialogsTest, AWarningWithoutABoxOfItsOwnIsAMessage) {
    testing::internal::CaptureStderr();
    CurrentDialogs().ShowWarning("Маска импорта не сохранена.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "message: Маска импорта не сохранена.\n");
}

TEST_F(DialogsTest, InstalledDialogsAnswerUntilReplaced) {
    auto scripted = std::make_unique<ScriptedDialogs>();
    scripted->answers = {true, false};
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards; the
    // object stays alive while it is installed.
    ScriptedDialogs* script = scripted.get();
    // SetUp left nothing installed, so the first install hands back nullptr.
    EXPECT_EQ(SetDialogs(std::move(scripted)), nullptr);

    CurrentDialogs().ShowMessage("one");
    const bool answers[] = {CurrentDialogs().Confirm("first?"), CurrentDialogs().Confirm("second?"),
                            CurrentDialogs().Confirm("third?")}; // the queue is empty by now: no
    EXPECT_TRUE(answers[0]);
    EXPECT_FALSE(answers[1]);
    EXPECT_FALSE(answers[2]);
    EXPECT_EQ(script->messages, std::vector<std::string>{"one"});
    EXPECT_EQ(script->questions, (std::vector<std::string>{"first?", "second?", "third?"}));

    // Replacing hands the installed object back and routes to the new one.
    auto next = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* nextScript = next.get();
    // Holding the returned object keeps the first script alive, so its messages can still be
    // checked below.
    const std::unique_ptr<Dialogs> returned = SetDialogs(std::move(next));
    EXPECT_EQ(returned.get(), script);
    CurrentDialogs().ShowMessage("two");
    EXPECT_EQ(nextScript->messages, std::vector<std::string>{"two"});
    EXPECT_EQ(script->messages.size(), 1u);

    // Removing it brings the default back.
    EXPECT_EQ(SetDialogs(nullptr).get(), nextScript);
    EXPECT_EQ(dynamic_cast<ScriptedDialogs*>(&CurrentDialogs()), nullptr);
}
