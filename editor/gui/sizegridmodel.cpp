/*
 * Shows one device type's size rows as a flat table whose nine columns come from kColumns, each
 * naming a TPriborStr property. ColumnProperty resolves those names once, and data, setData and
 * flags dispatch on the property's kind: Boolean cells are check boxes, Text cells go through
 * ToControlValue and FromControlValue, and any other kind is a right-aligned number.
 * SetPriborClass resets the model and caches the row count, and Row checks every index against
 * both that count and the type's current rows.
 */
#include "editor/gui/sizegridmodel.h"

#include "editor/gui/binding.h"
#include "editor/gui/numberbox.h"
#include "platform/numformat.h"

#include <array>
#include <iterator>

namespace editor {
namespace {

using catalog::PropertyKind;
using catalog::TPriborStr;

struct Column {
    std::string_view property;
    const char* header;
    int width; // 0: the grid's default
};

// The order here is the grid's column order, and the same index picks the property in
// ColumnProperty.
constexpr Column kColumns[] = {
    {"Name", "Наименование", 180}, {"Kwt", "Qну, кВт", 0},         {"Visota", "Высота, мм", 70},
    {"Dlina", "Длина, мм", 75},    {"Glub", "Глубина, мм", 75},    {"Mas", "Масса, кг", 0},
    {"Litr", "Объём, л", 0},       {"Prohodnoi", "Проходной", 70}, {"Enabled", "Доступен", 0},
};
constexpr int kColumnCount = int(std::size(kColumns));

const catalog::Property<TPriborStr>& ColumnProperty(int column) {
    // Built on the first call, in column order, so entry i is the property of kColumns[i]; callers
    // pass only a column already checked against kColumnCount.
    static const auto properties = [] {
        std::array<const catalog::Property<TPriborStr>*, kColumnCount> found{};
        for (int i = 0; i < kColumnCount; ++i)
            found[i] = TPriborStr::Properties().Find(kColumns[i].property);
        return found;
    }();
    return *properties[column];
}

QString NumberText(double value) {
    const std::string text = platform::FloatToStr(value);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

void TSizeGridModel::SetPriborClass(catalog::TPriborClass* aPriborClass) {
    beginResetModel();
    fPriborClass = aPriborClass;
    // The count is cached: with 3 rows at this call the grid shows 3 until the next call, even if
    // Items grows meanwhile.
    fRowCount = aPriborClass ? int(aPriborClass->Items().size()) : 0;
    endResetModel();
}

int TSizeGridModel::ColumnWidth(int aColumn) {
    return aColumn >= 0 && aColumn < kColumnCount ? kColumns[aColumn].width : 0;
}

bool TSizeGridModel::NumberColumn(int aColumn) {
    return aColumn >= 0 && aColumn < kColumnCount && ColumnProperty(aColumn).kind == PropertyKind::Float;
}

int TSizeGridModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has rows, so the table stays flat.
    return parent.isValid() ? 0 : fRowCount;
}

int TSizeGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

TPriborStr* TSizeGridModel::Row(const QModelIndex& index) const {
    // Rows removed behind the model's back are not read until the next SetPriborClass.
    if (!fPriborClass || !index.isValid() || index.model() != this || index.row() >= fRowCount ||
        index.column() >= kColumnCount || std::size_t(index.row()) >= fPriborClass->Items().size())
        return nullptr;
    return fPriborClass->Items()[std::size_t(index.row())].get();
}

QVariant TSizeGridModel::data(const QModelIndex& index, int role) const {
    const TPriborStr* row = Row(index);
    if (!row) return {};
    const auto& property = ColumnProperty(index.column());
    switch (property.kind) {
    case PropertyKind::Boolean:
        // Only the check state is given, so the cell shows a box and no text.
        if (role == Qt::CheckStateRole)
            return std::get<bool>(property.get(*row)) ? Qt::Checked : Qt::Unchecked;
        return {};
    case PropertyKind::Text:
        if (role == Qt::DisplayRole || role == Qt::EditRole) return ToControlValue(property.get(*row));
        return {};
    default:
        // The default branch takes the value as a double, shown as FloatToStr formats it.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return NumberText(std::get<double>(property.get(*row)));
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
}

bool TSizeGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TPriborStr* row = Row(index);
    if (!row) return false;
    const auto& property = ColumnProperty(index.column());
    switch (property.kind) {
    case PropertyKind::Boolean:
        if (role != Qt::CheckStateRole) return false;
        // Only a full Qt::Checked counts as true; a partly checked state writes false.
        property.set(*row, value.toInt() == Qt::Checked);
        break;
    case PropertyKind::Text:
        if (role != Qt::EditRole) return false;
        property.set(*row, FromControlValue(value, ControlSide::Text, property.kind));
        break;
    default: {
        // A text that is no number leaves the cell as it was. A cell the user left alone is not
        // written (TNumberCellDelegate), so its row keeps the exact value.
        if (role != Qt::EditRole) return false;
        double number = 0;
        // On a refused number nothing is written and no dataChanged is sent.
        if (!TryTypedNumber(value.toString(), number)) return false;
        property.set(*row, number);
        break;
    }
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TSizeGridModel::flags(const QModelIndex& index) const {
    if (!Row(index)) return Qt::NoItemFlags;
    // Check-box cells lack ItemIsEditable, so the view opens no editor on them.
    if (ColumnProperty(index.column()).kind == PropertyKind::Boolean)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TSizeGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display texts are given; any other request gets an empty value.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return {};
    return QString::fromUtf8(kColumns[section].header);
}

} // namespace editor
