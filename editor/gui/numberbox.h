// A number box that holds its value as an 8-byte float and only rounds what it shows, so that a
// value passing through it unchanged comes back unchanged.
#pragma once

#include <QAbstractSpinBox>

namespace editor {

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
    bool ParseText(const QString& aText, double& aValue) const;
    void ShowValue();

    Kind fKind;
    double fMin;
    double fMax;
    double fStep;
    double fValue;
    bool fEdited = false; // typed into since the value was last shown
};

} // namespace editor
