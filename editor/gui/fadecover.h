// Fades a widget in and out by a cover of the window's colour laid over it, whose opacity is the
// opposite of the widget's. An opacity effect on the widget itself would do, but Qt draws item
// views under such an effect over black.
#pragma once

#include <QWidget>

namespace editor {

class TFadeCover : public QWidget {
    Q_OBJECT
    // How much of the covered widget shows: 1 uncovered, 0 hidden under the window's colour.
    Q_PROPERTY(double opacity READ Opacity WRITE SetOpacity)
public:
    // Covers aWidget, which it follows in size; starts uncovered.
    explicit TFadeCover(QWidget* aWidget);

    double Opacity() const { return fOpacity; }
    void SetOpacity(double aOpacity);

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    void paintEvent(QPaintEvent* aEvent) override;

private:
    double fOpacity = 1;
};

} // namespace editor
