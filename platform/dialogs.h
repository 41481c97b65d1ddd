// Message, confirmation and file boxes behind one interface, so that code without windows can
// report and tests can answer without ever blocking on a modal box. Texts are UTF-8.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message and returns once the user closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // Asks a yes/no question; true for yes.
    virtual bool Confirm(const std::string& text) = 0;
};

// The implementation in force; the default writes to standard error and answers no.
Dialogs& CurrentDialogs();
// Installs an implementation and returns the previous one (null for the default).
std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs);

// Records every message and answers confirmations from a queue (no when empty); for tests.
class ScriptedDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text) override;

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers;
};

} // namespace platform
