// What the user is typing is taken before any command of a window acts: a menu item or a shortcut
// moves no focus, so an open cell editor or a number box being typed into would otherwise keep
// its text to itself while the command reloads, applies or closes.
#pragma once

#include "platform/dialogs.h"

#include <exception>

class QWidget;

namespace editor {

// Takes what is being typed in aWindow (its own controls, not those of windows it owns): the
// number boxes' typed numbers and the open cell editors' texts. A typed text that cannot be taken
// stays in its box, which gets the focus, and its message is shown; false then, and nothing was
// taken.
bool TakeTyping(QWidget& aWindow);

// Runs a command of aWindow once what is being typed there is taken; what it raises reaches the
// user as a message, and the window stays usable.
template <class F> void RunCommand(QWidget& aWindow, F&& aCommand) {
    if (!TakeTyping(aWindow)) return;
    try {
        aCommand();
    } catch (const std::exception& error) {
        platform::CurrentDialogs().ShowMessage(error.what());
    }
}

} // namespace editor
