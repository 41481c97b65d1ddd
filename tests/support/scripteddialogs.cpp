/*
 * Records every message and question. Confirm pops answers in order and says no once the queue is
 * empty.
 */
#include "tests/support/scripteddialogs.h"

namespace platform {

void ScriptedDialogs::ShowMessage(const std::string& text) {
    messages.push_back(text);
}

bool ScriptedDialogs::Confirm(const std::string& text) {
    questions.push_back(text);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace platform
