/*
 * Draws a busy indicator whose arc is turned by a looping QVariantAnimation: each value from 0 to
 * 360 over 900 ms is stored in fAngle and triggers a repaint, which draws a plate, a faint ring
 * and a 100-degree arc starting at that angle.
 */
#include "editor/gui/spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace editor {

TSpinner::TSpinner(QWidget* aParent) : QWidget(aParent), fTurn(new QVariantAnimation(this)) {
    setFixedSize(50, 50);
    fTurn->setStartValue(0);
    fTurn->setEndValue(360);
    fTurn->setDuration(900);
    // A loop count of -1 repeats until Stop is called.
    fTurn->setLoopCount(-1);
    connect(fTurn, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
        fAngle = angle.toInt();
        update();
    });
}

void TSpinner::Start() {
    fTurn->start();
}

void TSpinner::Stop() {
    fTurn->stop();
}

bool TSpinner::IsTurning() const {
    return fTurn->state() == QAbstractAnimation::Running;
}

void TSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so the widget's edge does not
    // cut it.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(plate, 8, 8);
    const QRectF ring = plate.adjusted(12, 12, -12, -12);
    QColor track = palette().color(QPalette::Highlight);
    track.setAlpha(50);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 4));
    painter.drawEllipse(ring);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree; the arc turns clockwise.
    painter.drawArc(ring, -fAngle * 16, 100 * 16);
}

} // namespace editor
