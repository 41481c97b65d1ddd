// Text from outside (the server, the control file) as the user is shown it.
#pragma once

#include <QString>

#include <system_error>

namespace updater {

// The text with every character that is not drawn but changes what is drawn or where a line ends
// (control characters, bidirectional marks and overrides, other format characters, line and
// paragraph separators) written as its code, such as \u202E, so that what the user reads is what
// the text holds.
QString VisibleText(const QString& text);

// A system error as the user is told it, in the one wording of the platform layer.
QString ErrorText(const std::error_code& error);

} // namespace updater
