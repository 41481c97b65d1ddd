/*
 * Converts values between catalog properties and the Qt properties of controls, and holds the
 * untemplated part of a binding. ToControlValue and FromControlValue translate between
 * catalog::PropertyValue and QVariant. Binding's constructor checks that the control has the Qt
 * property named for its side. SetControlValue writes through that same property name, rounding
 * doubles that go into int properties. The validator and delegate reduce typed text to what a
 * catalog text holds.
 */
#include "editor/gui/binding.h"

#include "editor/gui/qttext.h"
#include "platform/cp1251.h"

#include <QLineEdit>
#include <QMetaProperty>

#include <algorithm>
#include <cmath>
#include <limits>

namespace editor {
namespace {

// Value and RoundValue share "value"; the rounding of RoundValue happens only in FromControlValue.
const char* QtPropertyName(ControlSide side) {
    switch (side) {
    case ControlSide::Text:
        return "text";
    case ControlSide::Value:
    case ControlSide::RoundValue:
        return "value";
    case ControlSide::ItemIndex:
        return "currentIndex";
    case ControlSide::IsChecked:
        return "checked";
    }
    return "";
}

// Rounded half away from zero and kept within 32 bits, so that no control value is undefined.
std::int32_t RoundToInt32(double value) {
    // NaN has no rounded value, so it maps to 0; clamping first keeps lround in range, e.g. 3e9
    // becomes 2147483647 and -2.5 becomes -3.
    if (std::isnan(value)) return 0;
    return static_cast<std::int32_t>(
        std::lround(std::clamp(value, double(std::numeric_limits<std::int32_t>::min()),
                               double(std::numeric_limits<std::int32_t>::max()))));
}

} // namespace

QString CatalogCharacters(const QString& aText) {
    return FromCp1251(platform::Utf16ToCp1251(aText.toStdU16String()));
}

QValidator::State TCatalogTextValidator::validate(QString& input, int& pos) const {
    // The cursor stays behind the characters typed before it that are kept.
    const int keptBefore = int(CatalogCharacters(input.left(pos)).size());
    input = CatalogCharacters(input);
    pos = keptBefore;
    // The input is always accepted because offending text is changed, never refused.
    return Acceptable;
}

QWidget* TCatalogTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only line-edit editors get the validator; it is parented to the edit, so it goes with it.
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->setValidator(new TCatalogTextValidator(edit));
    return editor;
}

QVariant ToControlValue(const catalog::PropertyValue& value) {
    return std::visit(
        [](const auto& v) -> QVariant {
            using V = std::decay_t<decltype(v)>;
            // Strings are catalog texts converted from 1251; every other alternative goes into the
            // variant as it is.
            if constexpr (std::is_same_v<V, std::string>) {
                return FromCp1251(v);
            } else {
                return QVariant::fromValue(v);
            }
        },
        value);
}

catalog::PropertyValue FromControlValue(const QVariant& value, ControlSide side, catalog::PropertyKind kind) {
    using catalog::PropertyKind;
    switch (kind) {
    case PropertyKind::Text: {
        std::u16string text = value.toString().toStdU16String();
        return platform::Utf16ToCp1251(text);
    }
    case PropertyKind::Integer:
    case PropertyKind::Byte:
        // Integer and Byte both become a rounded 32-bit int; nothing here narrows Byte further.
        return RoundToInt32(value.toDouble());
    case PropertyKind::Boolean:
        return value.toBool();
    default:
        // The remaining kinds are doubles; RoundValue rounds half away from zero but keeps the
        // double, e.g. 2.5 gives 3.0.
        return side == ControlSide::RoundValue ? std::round(value.toDouble()) : value.toDouble();
    }
}

Binding::Binding(QObject* control, ControlSide side, BindDirection direction)
    : fControl(control), fSide(side), fDirection(direction) {
    // A null control counts as lacking the property, so construction raises.
    int index = control ? control->metaObject()->indexOfProperty(QtPropertyName(side)) : -1;
    if (index < 0)
        throw std::invalid_argument(std::string("control without property ") + QtPropertyName(side));
    // Only bindings that write into the control need a writable property; ControlToSource only
    // reads it.
    if (WritesControl() && !control->metaObject()->property(index).isWritable())
        throw std::invalid_argument(std::string("control property cannot be set: ") + QtPropertyName(side));
}

void Binding::Run() const {
    // Bidirectional bindings also go into the control here; only ControlToSource bindings read
    // back.
    if (WritesControl())
        ToControl();
    else
        ToSource();
}

QVariant Binding::ControlValue() const {
    // fControl is a QPointer, so a destroyed control reads as null and yields an invalid QVariant,
    // which ToSource skips.
    return fControl ? fControl->property(QtPropertyName(fSide)) : QVariant();
}

void Binding::SetControlValue(const catalog::PropertyValue& value) const {
    if (!fControl) return;
    QVariant variant = ToControlValue(value);
    // A whole-number box takes a float rounded, not cut off.
    QMetaProperty target =
        fControl->metaObject()->property(fControl->metaObject()->indexOfProperty(QtPropertyName(fSide)));
    if (target.metaType().id() == QMetaType::Int && variant.metaType().id() == QMetaType::Double)
        variant = RoundToInt32(variant.toDouble());
    fControl->setProperty(QtPropertyName(fSide), variant);
}

void BindingsList::Notify(const QObject* control) const {
    // Only this control's bindings that write into their object run, in the order they were added.
    for (Binding* binding : fBindings)
        if (binding->Control() == control && binding->WritesSource()) binding->ToSource();
}

} // namespace editor
