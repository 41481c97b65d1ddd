// What every window needs to turn texts into Qt strings, to name its controls and to label them.
#pragma once

#include "platform/cp1251.h"

#include <QLabel>
#include <QString>

#include <string_view>

namespace editor {

// A UTF-8 literal of the source.
inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A catalog text (code page 1251).
inline QString FromCp1251(std::string_view text) {
    return QString::fromStdU16String(platform::Cp1251ToUtf16(text));
}

// Gives a control the name that tests and the bindings find it by.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A label whose mnemonic moves the focus to its field.
inline QLabel* BuddyLabel(const char* caption, QWidget* buddy) {
    auto* label = new QLabel(Q(caption));
    label->setBuddy(buddy);
    return label;
}

} // namespace editor
