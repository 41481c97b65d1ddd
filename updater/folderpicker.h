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
    // Opens the tree down to the folder and scrolls to it, also as its levels arrive.
    void Reveal(const QString& path);

    QFileSystemModel* fModel;
    QString fReveal;
};

} // namespace updater
