/*
 * Pairs a bar with a label. Each setter stores its value and calls Update, which redraws both from
 * the stored state, so the setters may be called in any order.
 */
#include "updater/progressitem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace updater {
namespace {
// A fixed range of 0 to 1000 keeps the 64-bit byte counts within QProgressBar's int values.
constexpr int kSteps = 1000;
}

TProgressItem::TProgressItem(QWidget* parent)
    : QWidget(parent), fBar(new QProgressBar(this)), fValue(new QLabel(this)) {
    fBar->setRange(0, kSteps);
    fBar->setTextVisible(false);
    // Room for nine digits is reserved, so the label's width does not change as the count grows.
    fValue->setMinimumWidth(fValue->fontMetrics().horizontalAdvance(QStringLiteral("Загружено 000000000 b")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fBar, 1);
    layout->addWidget(fValue);
    Update();
}

void TProgressItem::SetMaximum(qint64 value) {
    fMaximum = value;
    Update();
}

void TProgressItem::SetPosition(qint64 value) {
    fPosition = value;
    Update();
}

void TProgressItem::SetValueFormat(const QString& format) {
    fFormat = format;
    Update();
}

void TProgressItem::SetShowValue(bool show) {
    fShowValue = show;
    Update();
}

QString TProgressItem::ValueText() const {
    // Every "%d" in the format is replaced, not only the first.
    return QString(fFormat).replace(QStringLiteral("%d"), QString::number(fPosition));
}

void TProgressItem::Update() {
    const qint64 position = qBound<qint64>(0, fPosition, fMaximum);
    // The position is first clamped to 0..maximum. For example, 512 of 2048 gives 250; a maximum
    // of 0 gives an empty bar and no division.
    fBar->setValue(fMaximum > 0 ? static_cast<int>(position * kSteps / fMaximum) : 0);
    fValue->setText(ValueText());
    fValue->setVisible(fShowValue);
}

} // namespace updater
