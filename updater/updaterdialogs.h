// The updater's message boxes, installed with platform::SetDialogs once the application exists.
#pragma once

#include "platform/dialogs.h"

namespace updater {

class TUpdaterDialogs : public platform::Dialogs {
public:
    // A box with an OK button, over the active window, under the program's caption.
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text) override;
};

} // namespace updater
