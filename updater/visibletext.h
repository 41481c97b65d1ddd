// Text from outside (the server, the control file) as the user is shown it.
#pragma once

#include <QString>

namespace updater {

// The text with every character that is not drawn but changes what is drawn or where a line ends
// (control characters, bidirectional marks and overrides, other format characters, line and
// paragraph separators) written as its code, such as \u202E, so that what the user reads is what
// the text holds.
QString VisibleText(const QString& text);

} // namespace updater
