/*
 * Holds the process-wide Dialogs implementation behind a mutex. SetDialogs swaps a new one in and
 * hands back the old one. CurrentDialogs returns the installed one or, while none is installed, a
 * fallback that writes to standard error and answers every question no.
 */
#include "platform/dialogs.h"

#include <iostream>
#include <mutex>

namespace platform {
namespace {

// Without windows nobody can answer, so questions are logged and answered no.
class StderrDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override { std::cerr << "message: " << text << '\n'; }
    bool Confirm(const std::string& text) override {
        std::cerr << "question: " << text << " (answered no)\n";
        return false;
    }
};

struct InstalledDialogs {
    std::mutex mutex;
    std::unique_ptr<Dialogs> dialogs;
};

InstalledDialogs& Installed() {
    static InstalledDialogs installed;
    return installed;
}

} // namespace

Dialogs& CurrentDialogs() {
    static StderrDialogs fallback;
    InstalledDialogs& installed = Installed();
    const std::lock_guard lock(installed.mutex);
    return installed.dialogs ? *installed.dialogs : fallback;
}

std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs) {
    InstalledDialogs& installed = Installed();
    const std::lock_guard lock(installed.mutex);
    // After the swap the argument holds the previous implementation, which is null while the
    // fallback was in force.
    installed.dialogs.swap(dialogs);
    return dialogs;
}

} // namespace platform
