#include "updater/folderpicker.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

namespace updater {

TFolderPicker::TFolderPicker(QWidget* parent) : QTreeView(parent), fModel(new QFileSystemModel(this)) {
    fModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    fModel->setRootPath(QString());
    setModel(fModel);
    for (int column = 1; column < fModel->columnCount(); ++column) hideColumn(column);
    header()->hide();
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The model reads folders in the background: each level opens towards the folder to show once
    // it has been read.
    connect(fModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        if (!fReveal.startsWith(path)) return;
        expand(fModel->index(path));
        scrollTo(fModel->index(fReveal));
    });
    // Nothing is selected at first; the user's home is in view, where the catalogs usually go.
    Reveal(QDir::homePath());
}

void TFolderPicker::Reveal(const QString& path) {
    fReveal = path;
    const QModelIndex index = fModel->index(path);
    for (QModelIndex folder = index.parent(); folder.isValid(); folder = folder.parent()) expand(folder);
    scrollTo(index);
}

void TFolderPicker::SelectFolder(const QString& path) {
    if (!QFileInfo(path).isDir()) return;
    const QModelIndex index = fModel->index(QFileInfo(path).absoluteFilePath());
    if (!index.isValid()) return;
    setCurrentIndex(index);
    Reveal(fModel->filePath(index));
}

QString TFolderPicker::SelectedFolder() const {
    // Selected, not merely current: a view makes its first row current when it takes the focus.
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? QString() : fModel->filePath(selected.first());
}

} // namespace updater
