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
}

void TFolderPicker::SelectFolder(const QString& path) {
    if (!QFileInfo(path).isDir()) return;
    const QModelIndex index = fModel->index(QFileInfo(path).absoluteFilePath());
    if (!index.isValid()) return;
    setCurrentIndex(index);
    scrollTo(index);
}

QString TFolderPicker::SelectedFolder() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? fModel->filePath(index) : QString();
}

} // namespace updater
