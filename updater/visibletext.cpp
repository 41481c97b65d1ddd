/*
 * Rewrites characters that change layout without being drawn as escape codes, and renders a system
 * error in the platform layer's wording.
 */
#include "updater/visibletext.h"

#include "platform/systemerror.h"

#include <QList>

namespace updater {

QString VisibleText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    // Works on whole code points, so a surrogate pair is judged as one character, not as two
    // halves.
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += (c > 0xFFFF ? QStringLiteral("\\U") : QStringLiteral("\\u")) +
                     QString::number(uint(c), 16).toUpper().rightJustified(c > 0xFFFF ? 8 : 4, u'0');
            break;
        default:
            shown += QString::fromUcs4(&c, 1);
        }
    }
    return shown;
}

QString ErrorText(const std::error_code& error) {
    return QString::fromStdString(platform::SystemErrorText(error));
}

} // namespace updater
