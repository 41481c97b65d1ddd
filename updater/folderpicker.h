// The folder tree picker: the file system's folders as a tree, one of them selected.
#pragma once

#include <QTreeView>

class QFileSystemModel;

namespace updater {

class TFolderPicker : public QTreeView {
    Q_OBJECT
public:
    explicit TFolderPicker(QWidget* parent = nullptr);

    // Moves the selection to the folder when it exists; otherwise keeps the selection.
    void SelectFolder(const QString& path);
    // The selected folder; empty while none is selected.
    QString SelectedFolder() const;

private:
    QFileSystemModel* fModel;
};

} // namespace updater
