#include "editor/gui/numberbox.h"

#include "platform/numformat.h"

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

bool TryTypedNumber(const QString& aText, double& aValue) {
    return platform::TryStrToFloat(aText.toStdString(), aValue, ".,");
}

void ShowCellNumber(QTableWidgetItem& aItem, double aValue, const QString& aText) {
    aItem.setText(aText);
    aItem.setData(kShownNumberRole, QVariant::fromValue(TShownNumber(aValue, aText)));
}

std::optional<double> KeptCellNumber(const QTableWidgetItem& aItem) {
    return aItem.data(kShownNumberRole).value<TShownNumber>().KeptFor(aItem.text());
}

TNumberBox::TNumberBox(Kind aKind, double aMin, double aMax, double aStep, double aValue, QWidget* aParent)
    : QAbstractSpinBox(aParent), fKind(aKind), fMin(aMin), fMax(aMax), fStep(aStep),
      fValue(std::clamp(aValue, aMin, aMax)) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ShowValue();
    connect(lineEdit(), &QLineEdit::textEdited, this, &TNumberBox::TextEdited);
    connect(this, &QAbstractSpinBox::editingFinished, this, &TNumberBox::CommitText);
}

void TNumberBox::setValue(double aValue) {
    const double value = std::isnan(aValue) ? fMin : std::clamp(aValue, fMin, fMax);
    const bool changed = value != fValue;
    fValue = value;
    ShowValue();
    if (changed) emit valueChanged(fValue);
}

QString TNumberBox::textFromValue(double aValue) const {
    std::string text;
    if (fKind == Kind::Whole)
        text = platform::FormatFloat("0", std::trunc(aValue));
    else
        text = platform::FormatFloat(aValue == std::trunc(aValue) ? "0" : "0.00", aValue);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

void TNumberBox::stepBy(int steps) {
    setValue(fValue + steps * fStep);
    selectAll();
}

QAbstractSpinBox::StepEnabled TNumberBox::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    StepEnabled enabled = StepNone;
    if (fValue < fMax) enabled |= StepUpEnabled;
    if (fValue > fMin) enabled |= StepDownEnabled;
    return enabled;
}

bool TNumberBox::ReadText(const QString& aText, double& aValue) const {
    if (const std::optional<double> kept = fShown.KeptFor(aText)) {
        aValue = *kept;
        return true;
    }
    return ParseText(aText, aValue);
}

bool TNumberBox::ParseText(const QString& aText, double& aValue) const {
    const QByteArray text = aText.toLatin1();
    if (fKind == Kind::Whole) {
        long long whole = 0;
        // Digits and a sign only: the platform would also take "0x" hexadecimal.
        const bool digits = std::all_of(
            text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; });
        if (!digits || !platform::TryStrToInt(std::string_view(text.data(), std::size_t(text.size())), whole))
            return false;
        aValue = double(whole);
        return true;
    }
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ',';
    });
    return plain && TryTypedNumber(aText, aValue);
}

QValidator::State TNumberBox::validate(QString& input, int&) const {
    double value = 0;
    if (ReadText(input, value))
        return value >= fMin && value <= fMax ? QValidator::Acceptable : QValidator::Intermediate;
    // What a number can start with: nothing yet, a sign, or a number ending in a separator.
    if (input.isEmpty() || input == QLatin1String("-") || input == QLatin1String("+"))
        return QValidator::Intermediate;
    if (fKind == Kind::Decimal && (input.endsWith(u'.') || input.endsWith(u','))) {
        // Only one separator, after a whole number or a sign.
        const QString head = input.chopped(1);
        const bool whole = !head.contains(u'.') && !head.contains(u',');
        if (whole && (head.isEmpty() || head == QLatin1String("-") || head == QLatin1String("+") ||
                      ParseText(head, value)))
            return QValidator::Intermediate;
    }
    return QValidator::Invalid;
}

void TNumberBox::TextEdited(const QString& aText) {
    double value = 0;
    if (!ReadText(aText, value) || value < fMin || value > fMax || value == fValue) return;
    fValue = value;
    emit valueChanged(fValue);
}

void TNumberBox::CommitText() {
    double value = fValue;
    if (ReadText(lineEdit()->text(), value))
        setValue(value);
    else
        ShowValue();
}

void TNumberBox::ShowValue() {
    fShown = TShownNumber(fValue, textFromValue(fValue));
    lineEdit()->setText(fShown.Text());
}

QSize TNumberBox::sizeHint() const {
    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    // The widest text of the range: a decimal box may add two decimals to its bounds.
    const char* pattern = fKind == Kind::Whole ? "0" : "0.00";
    int width = 0;
    for (double bound : {fMin, fMax}) {
        const std::string text =
            platform::FormatFloat(pattern, fKind == Kind::Whole ? std::trunc(bound) : bound);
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
    return sizeHint();
}

} // namespace editor
