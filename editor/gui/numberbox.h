// A number box that holds its value as an 8-byte float and only rounds what it shows, so that a
// value passing through it unchanged comes back unchanged; the same for a number shown in a cell.
#pragma once

#include <QAbstractSpinBox>
#include <QMetaType>
#include <QString>

#include <optional>
#include <utility>

class QTableWidgetItem;

namespace editor {

// A number shown rounded, with its exact value behind the text: as long as the text reads as it was
// shown, it stands for the exact value, so that what the user did not change goes back exactly.
class TShownNumber {
public:
    TShownNumber() = default;
    TShownNumber(double aValue, QString aText) : fValue(aValue), fText(std::move(aText)), fShown(true) {}

    const QString& Text() const { return fText; }
    // The exact value while aText is the text shown; none for any other text.
    std::optional<double> KeptFor(const QString& aText) const {
        return fShown && aText == fText ? std::optional<double>(fValue) : std::nullopt;
    }

private:
    double fValue = 0;
    QString fText;
    bool fShown = false;
};

// A number as the user types it: a point or a comma as the decimal separator, whichever the
// regional settings hold; optional sign and exponent, no blanks.
bool TryTypedNumber(const QString& aText, double& aValue);

// Shows aValue in a cell of a text grid as aText, the exact value kept behind it.
void ShowCellNumber(QTableWidgetItem& aItem, double aValue, const QString& aText);
// The exact value behind a cell whose text is still as it was shown; none once it was edited.
std::optional<double> KeptCellNumber(const QTableWidgetItem& aItem);

class TNumberBox : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    enum class Kind {
        Whole,   // shows the whole part; accepts digits and a sign
        Decimal, // shows a whole value bare, any other with two decimals; accepts a separator too
    };

    TNumberBox(Kind aKind, double aMin, double aMax, double aStep, double aValue, QWidget* aParent = nullptr);

    double value() const { return fValue; }
    // Outside the bounds the value becomes the nearer bound; the text shows it either way.
    void setValue(double aValue);
    double minimum() const { return fMin; }
    double maximum() const { return fMax; }
    double singleStep() const { return fStep; }
    Kind kind() const { return fKind; }

    // The text the box shows for a value, with the library-wide decimal separator.
    QString textFromValue(double aValue) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(double value);

protected:
    StepEnabled stepEnabled() const override;

private:
    // Typing: a complete number within the bounds takes effect at once, as in Qt's own boxes.
    void TextEdited(const QString& aText);
    // Enter or focus loss: the typed number, kept within the bounds, or the old value again.
    void CommitText();
    // The number the text stands for: the exact value while it reads as shown, else as typed.
    bool ReadText(const QString& aText, double& aValue) const;
    bool ParseText(const QString& aText, double& aValue) const;
    void ShowValue();

    Kind fKind;
    double fMin;
    double fMax;
    double fStep;
    double fValue;
    TShownNumber fShown;
};

} // namespace editor

Q_DECLARE_METATYPE(editor::TShownNumber)
