// The size rows of one device type as a table: name, output, sizes, mass, volume and the two
// switches, edited in place. The model reaches the rows through their type and never owns them.
#pragma once

#include "catalog/priborclass.h"

#include <QAbstractTableModel>

namespace editor {

class TSizeGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The type whose rows the grid shows; null for none. Call again whenever rows were added,
    // removed or replaced behind the model's back.
    void SetPriborClass(catalog::TPriborClass* aPriborClass);
    catalog::TPriborClass* PriborClass() const { return fPriborClass; }
    // The column's width in the grid, 0 for the grid's default.
    static int ColumnWidth(int aColumn);
    // True for a column of numbers.
    static bool NumberColumn(int aColumn);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The row behind a valid index, or null.
    catalog::TPriborStr* Row(const QModelIndex& index) const;

    catalog::TPriborClass* fPriborClass = nullptr;
    int fRowCount = 0;
};

} // namespace editor
