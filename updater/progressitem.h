// The progress item of the updater's window: a bar with the bytes received written beside it by a
// value format ("Загружено %d b"). A maximum of 0 (length unknown) leaves the bar empty but still
// shows the bytes, unlike a QProgressBar, which would turn into a busy indicator.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace updater {

class TProgressItem : public QWidget {
    Q_OBJECT
public:
    explicit TProgressItem(QWidget* parent = nullptr);

    qint64 Maximum() const { return fMaximum; }
    void SetMaximum(qint64 value);
    qint64 Position() const { return fPosition; }
    void SetPosition(qint64 value);
    // "%d" stands for the position.
    void SetValueFormat(const QString& format);
    bool ShowValue() const { return fShowValue; }
    void SetShowValue(bool show);
    // The value as shown ("Загружено 1024 b").
    QString ValueText() const;

private:
    void Update();

    QProgressBar* fBar;
    QLabel* fValue;
    qint64 fMaximum = 0;
    qint64 fPosition = 0;
    QString fFormat;
    bool fShowValue = false;
};

} // namespace updater
