// The log list of the updater's window: one line per item, each written in a small HTML subset
// (<B>, <FONT color="#FF0000">) and drawn as rich text. The items keep the lines as written, but
// for characters that would change what is drawn, which they hold as their codes.
#pragma once

#include <QListWidget>

namespace updater {

class THtmlListBox : public QListWidget {
    Q_OBJECT
public:
    explicit THtmlListBox(QWidget* parent = nullptr);

    // Adds the line at the end; a selected line becomes the current one, which scrolls to it.
    void AddLine(const QString& html, bool select);
    QStringList Lines() const;
};

} // namespace updater
