#include "editor/gui/fadecover.h"

#include <QEvent>
#include <QPainter>

namespace editor {

TFadeCover::TFadeCover(QWidget* aWidget) : QWidget(aWidget) {
    aWidget->installEventFilter(this);
    hide();
}

void TFadeCover::SetOpacity(double aOpacity) {
    fOpacity = aOpacity;
    // Uncovered, the widget takes its input as usual; covered, the cover takes the clicks.
    setVisible(fOpacity < 1);
    if (!isVisible()) return;
    setGeometry(parentWidget()->rect());
    // Children the widget made after the cover must not lie above it.
    raise();
    update();
}

bool TFadeCover::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == parentWidget() && aEvent->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(aWatched, aEvent);
}

void TFadeCover::paintEvent(QPaintEvent*) {
    QColor colour = palette().color(QPalette::Window);
    colour.setAlphaF(float(1 - fOpacity));
    QPainter(this).fillRect(rect(), colour);
}

} // namespace editor
