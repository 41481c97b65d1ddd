/*
 * Reads typed numbers with either decimal separator, keeps the exact value behind a rounded cell
 * text, and implements a spin box that stores a double and rounds only what it shows. A cell's
 * exact value is stored under an extra item role beside its text and is returned only while that
 * text is unchanged; the delegate clears the role once the user types. The box tracks whether the
 * user typed since the value was last shown (fEdited): typing applies a complete in-range number
 * at once, and editingFinished either commits the typed number or restores the text.
 */
#include "editor/gui/numberbox.h"

#include "platform/numformat.h"
#include "platform/text.h"

#include <QLineEdit>
#include <QStyleOptionSpinBox>
#include <QTableWidgetItem>

#include <algorithm>
#include <cmath>

namespace editor {

namespace {
// The exact number behind a cell's text.
constexpr int kShownNumberRole = Qt::UserRole + 1;
} // namespace

// Both '.' and ',' are passed to the parser as accepted separators, and blanks are trimmed first.
bool TryTypedNumber(const QString& aText, double& aValue) {
    const std::string text = aText.toStdString();
    return platform::TryStrToFloat(platform::TrimBlanks(text), aValue, ".,");
}

void ShowCellNumber(QTableWidgetItem& aItem, double aValue, const QString& aText) {
    aItem.setText(aText);
    // The shown text is stored with the value so that KeptCellNumber can later tell whether the
    // cell still reads as shown.
    aItem.setData(kShownNumberRole, QVariant::fromValue(TShownNumber(aValue, aText)));
}

std::optional<double> KeptCellNumber(const QTableWidgetItem& aItem) {
    // An item with no stored number gives a default TShownNumber, whose fShown is false, so the
    // result is none.
    return aItem.data(kShownNumberRole).value<TShownNumber>().KeptFor(aItem.text());
}

void TNumberCellDelegate::setModelData(QWidget* aEditor, QAbstractItemModel* aModel,
                                       const QModelIndex& aIndex) const {
    const auto* edit = qobject_cast<const QLineEdit*>(aEditor);
    // An unmodified line edit returns before anything is written, so both the text and the kept
    // value survive; an editor of another type always writes.
    if (edit && !edit->isModified()) return;
    // Typed into: the cell's text stands for itself from now on. Written after the text, as a
    // change of the cell resets an open editor to the cell's text.
    QStyledItemDelegate::setModelData(aEditor, aModel, aIndex);
    // Clearing the role makes KeptCellNumber return none even when the typed text equals the shown
    // one, e.g. "1.5" retyped over a rounded 1.4999.
    aModel->setData(aIndex, QVariant(), kShownNumberRole);
}

TNumberBox::TNumberBox(Kind aKind, double aMin, double aMax, double aStep, double aValue, int aDecimals,
                       QWidget* aParent)
    : QAbstractSpinBox(aParent), fKind(aKind), fMin(aMin), fMax(aMax), fStep(aStep),
      fPattern(aKind == Kind::Whole ? "0" : "0." + std::string(std::size_t(aDecimals), '0')), fValue(aValue) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ShowValue();
    connect(lineEdit(), &QLineEdit::textEdited, this, &TNumberBox::TextEdited);
    connect(this, &QAbstractSpinBox::editingFinished, this, &TNumberBox::CommitText);
}

void TNumberBox::setValue(double aValue) {
    // NaN becomes fMin; any other value is kept unclamped.
    const double value = std::isnan(aValue) ? fMin : aValue;
    // The old value is compared before it is overwritten, so valueChanged fires only on a real
    // change, while ShowValue always resets the text and fEdited.
    const bool changed = value != fValue;
    fValue = value;
    ShowValue();
    if (changed) emit valueChanged(fValue);
}

QString TNumberBox::textFromValue(double aValue) const {
    std::string text;
    // Whole: truncated toward zero, 2.7 and -2.7 give "2" and "-2". Decimal: a whole value uses
    // "0", so 3.0 shows "3"; any other value uses fPattern.
    if (fKind == Kind::Whole)
        text = platform::FormatFloat(fPattern, std::trunc(aValue));
    else
        text = platform::FormatFloat(aValue == std::trunc(aValue) ? "0" : fPattern, aValue);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

void TNumberBox::stepBy(int steps) {
    // The step starts from the exact value and is then clamped, so a value set outside the bounds
    // comes back inside on the first step.
    setValue(std::clamp(fValue + steps * fStep, fMin, fMax));
    selectAll();
}

QAbstractSpinBox::StepEnabled TNumberBox::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    StepEnabled enabled = StepNone;
    // A value set above fMax enables only the down arrow.
    if (fValue < fMax) enabled |= StepUpEnabled;
    if (fValue > fMin) enabled |= StepDownEnabled;
    return enabled;
}

bool TNumberBox::ParseText(const QString& aText, double& aValue) const {
    // The parser alone would also take an exponent, and a separator in a whole-number box.
    const bool decimal = fKind == Kind::Decimal;
    // Rejects "1e3" for its 'e', and "1.5" in a whole-number box.
    const bool plain = std::all_of(aText.begin(), aText.end(), [decimal](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c.isSpace() ||
               (decimal && (c == u'.' || c == u','));
    });
    return plain && TryTypedNumber(aText, aValue);
}

QValidator::State TNumberBox::validate(QString& input, int&) const {
    double value = 0;
    // A parsed number outside the range stays Intermediate, so typing can pass through it on the
    // way to an accepted one.
    if (ParseText(input, value))
        return value >= fMin && value <= fMax ? QValidator::Acceptable : QValidator::Intermediate;
    // What a number can start with: nothing yet, a sign, or a number ending in a separator.
    const QString text = input.trimmed();
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+"))
        return QValidator::Intermediate;
    // "12." and "-," stay Intermediate; "1.2." is refused because its head already holds a
    // separator.
    if (fKind == Kind::Decimal && (text.endsWith(u'.') || text.endsWith(u','))) {
        // Only one separator, after a whole number or a sign.
        const QString head = text.chopped(1);
        const bool whole = !head.contains(u'.') && !head.contains(u',');
        if (whole && (head.isEmpty() || head == QLatin1String("-") || head == QLatin1String("+") ||
                      ParseText(head, value)))
            return QValidator::Intermediate;
    }
    return QValidator::Invalid;
}

void TNumberBox::TextEdited(const QString& aText) {
    // Set even for text that does not parse, so CommitText and Refusal still see it.
    fEdited = true;
    double value = 0;
    if (!ParseText(aText, value) || value < fMin || value > fMax || value == fValue) return;
    fValue = value;
    emit valueChanged(fValue);
}

void TNumberBox::CommitText() {
    double value = 0;
    // A typed number is committed through setValue, which also clears fEdited; unparsable typed
    // text is left as it is.
    if (!fEdited)
        ShowValue();
    else if (ParseText(lineEdit()->text(), value))
        setValue(std::clamp(value, fMin, fMax));
}

std::optional<std::string> TNumberBox::Refusal() const {
    double value = 0;
    const QString text = lineEdit()->text();
    if (!fEdited || ParseText(text, value)) return std::nullopt;
    // For example "'abc' is not a valid integer value".
    return "'" + text.trimmed().toStdString() + "' is not a valid " +
           (fKind == Kind::Whole ? "integer" : "floating point") + " value";
}

void TNumberBox::ShowValue() {
    fEdited = false;
    lineEdit()->setText(textFromValue(fValue));
}

QSize TNumberBox::sizeHint() const {
    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    // The widest text of the range: a decimal box may add its decimals to its bounds.
    int width = 0;
    for (double bound : {fMin, fMax}) {
        // Both bounds are formatted as the box would show them; two digit widths are then added as
        // a margin.
        const std::string text = platform::FormatFloat(fPattern, fKind == Kind::Whole ? std::trunc(bound) : bound);
        width = std::max(width,
                         metrics.horizontalAdvance(QString::fromLatin1(text.data(), qsizetype(text.size()))));
    }
    width += metrics.horizontalAdvance(QLatin1Char('0')) * 2;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option,
                                     QSize(width, lineEdit()->sizeHint().height()), this);
}

QSize TNumberBox::minimumSizeHint() const {
    // The box never shrinks below the width needed for its widest bound.
    return sizeHint();
}

} // namespace editor
