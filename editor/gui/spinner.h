// A busy indicator: an arc turning on a rounded plate, for work whose length is not known.
#pragma once

#include <QWidget>

class QVariantAnimation;

namespace editor {

class TSpinner : public QWidget {
    Q_OBJECT
public:
    explicit TSpinner(QWidget* aParent);

    void Start();
    void Stop();
    bool IsTurning() const;

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    QVariantAnimation* fTurn;
    int fAngle = 0;
};

} // namespace editor
