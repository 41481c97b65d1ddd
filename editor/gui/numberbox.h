// A number box that holds its value as an 8-byte float and only rounds what it shows, so that a
// value passing through it unchanged comes back unchanged, inside its range or not; the same for a
// number shown in a cell.
#pragma once

#include <QAbstractSpinBox>
#include <QMetaType>
#include <QString>
#include <QStyledItemDelegate>

#include <optional>
#include <string>
#include <utility>

class QTableWidgetItem;

namespace editor {

// A number shown rounded in a cell, with its exact value behind the text: as long as the text reads
// as it was shown and the user has not edited the cell, it stands for the exact value, so that what
// the user left alone goes back exactly.
class TShownNumber {
public:
    TShownNumber() = default;
    TShownNumber(double aValue, QString aText) : fValue(aValue), fText(std::move(aText)), fShown(true) {}

    // The exact value while aText is the text shown; none for any other text.
    std::optional<double> KeptFor(const QString& aText) const {
        return fShown && aText == fText ? std::optional<double>(fValue) : std::nullopt;
    }

private:
    double fValue = 0;
    QString fText;
    bool fShown = false;
};

// A number as the user types or pastes it, the one reading of every number box and cell: a point
// or a comma as the decimal separator, whatever the regional settings hold; optional sign and
// exponent; blanks around it ignored.
bool TryTypedNumber(const QString& aText, double& aValue);

// Shows aValue in a cell of a text grid as aText, the exact value kept behind it.
void ShowCellNumber(QTableWidgetItem& aItem, double aValue, const QString& aText);
// The exact value behind a cell whose text is still as it was shown and that the user has not
// edited; none otherwise.
std::optional<double> KeptCellNumber(const QTableWidgetItem& aItem);

// Edits number cells: a cell opened and closed without typing writes nothing, so that it keeps the
// exact value behind its text; a cell typed into stores what was typed, also when that reads as
// the text shown.
class TNumberCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setModelData(QWidget* aEditor, QAbstractItemModel* aModel, const QModelIndex& aIndex) const override;
};

class TNumberBox : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    enum class Kind {
        Whole,   // shows the whole part; accepts digits and a sign
        Decimal, // shows a whole value bare, any other with its decimals; accepts a separator too
    };

    // aDecimals: how many decimals a decimal box shows of a value that is not whole.
    TNumberBox(Kind aKind, double aMin, double aMax, double aStep, double aValue, int aDecimals = 2,
               QWidget* aParent = nullptr);

    double value() const { return fValue; }
    // Kept as given, also outside the bounds, until the user types or steps: the bounds hold only
    // for what the user enters.
    void setValue(double aValue);
    double minimum() const { return fMin; }
    double maximum() const { return fMax; }
    double singleStep() const { return fStep; }
    Kind kind() const { return fKind; }

    // The text the box shows for a value, with the library-wide decimal separator.
    QString textFromValue(double aValue) const;

    // Enter or focus loss: once the user typed, the typed number kept within the bounds; a typed
    // text that is no number stays, so that nothing typed is lost. Else the value as it is.
    void CommitText();
    // Why the typed text cannot be taken, in the words of a failed conversion; none when nothing
    // was typed or the text reads as a number.
    std::optional<std::string> Refusal() const;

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
    // A number of the box's kind: digits, a sign and, in a decimal box, a separator.
    bool ParseText(const QString& aText, double& aValue) const;
    // Shows the value; the text stands for it until the user edits it.
    void ShowValue();

    Kind fKind;
    double fMin;
    double fMax;
    double fStep;
    // The pattern of a value that is not whole: "0" in a whole-number box, else its decimals.
    std::string fPattern;
    double fValue;
    // The user typed into the box since its value was last shown.
    bool fEdited = false;
};

} // namespace editor

Q_DECLARE_METATYPE(editor::TShownNumber)
