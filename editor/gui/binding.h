// Bindings between the values of controls and the properties of catalog objects, found by name in
// the class's property table. A scope holds the object the bindings work on; a bindings list
// runs the bindings of one control when that control changed. The layer connects no signals: a
// window calls BindingsList::Notify from its change handlers, and an object that reports its own
// changes (the import mask) is passed on to BindScope::Notify. Text boxes bound to catalog texts
// show typed and pasted text as the catalog will hold it.
#pragma once

#include "catalog/properties.h"

#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QValidator>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// The value of a control that a binding reads or writes.
enum class ControlSide {
    Text,       // "text" of an edit
    Value,      // "value" of a number box
    RoundValue, // "value" rounded to a whole number, for write-backs of whole numbers
    ItemIndex,  // "currentIndex" of a list, -1 for no item
    IsChecked,  // "checked" of a check box
};

enum class BindDirection {
    SourceToControl, // the object's property into the control
    ControlToSource, // the control's value into the property, through its setter
    // Into the control when the scope gets its object or the object reports a change; into the
    // property when the control changed.
    Bidirectional,
};

// A property value as a control takes it: texts as UTF-16, numbers as int or double.
QVariant ToControlValue(const catalog::PropertyValue& value);
// A control's value as a property of that kind takes it: texts in 1251, whole-number kinds
// rounded (and kept within 32 bits), RoundValue rounded for every kind.
catalog::PropertyValue FromControlValue(const QVariant& value, ControlSide side, catalog::PropertyKind kind);

// The text as a catalog text (code page 1251) holds it: composed, '?' for what 1251 lacks, as an
// import of the same text stores it.
QString CatalogCharacters(const QString& aText);

// Turns text as it is typed or pasted into what the catalog will keep, so that the box shows it.
class TCatalogTextValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Edits the cells of a grid in a text box that takes only catalog characters.
class TCatalogTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

// One binding of a control's value to one property of its scope's object.
class Binding {
public:
    virtual ~Binding() = default;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    QObject* Control() const { return fControl; }
    ControlSide Side() const { return fSide; }
    BindDirection Direction() const { return fDirection; }
    virtual std::string_view PropertyName() const = 0;

    bool WritesControl() const { return fDirection != BindDirection::ControlToSource; }
    bool WritesSource() const { return fDirection != BindDirection::SourceToControl; }

    // Runs the binding as its scope does: into the control, unless it only writes back.
    void Run() const;
    // Writes the property's value into the control; nothing without an object or a control.
    virtual void ToControl() const = 0;
    // Writes the control's value into the property; nothing without an object or a control.
    virtual void ToSource() const = 0;

protected:
    // Raises std::invalid_argument when the control lacks the side's Qt property, or cannot be
    // written although the binding writes it.
    Binding(QObject* control, ControlSide side, BindDirection direction);

    // The control's value, or an invalid QVariant once the control is gone.
    QVariant ControlValue() const;
    void SetControlValue(const catalog::PropertyValue& value) const;

private:
    QPointer<QObject> fControl;
    ControlSide fSide;
    BindDirection fDirection;
};

// The bindings of a group of controls; refers to bindings that their scope owns.
class BindingsList {
public:
    void Add(Binding& binding) { fBindings.push_back(&binding); }

    // The control changed: runs its bindings that write into their object, in creation order.
    void Notify(const QObject* control) const;

private:
    std::vector<Binding*> fBindings;
};

// The object whose properties a set of bindings reads and writes; owns those bindings. T provides
// `static const catalog::PropertyTable<T>& Properties()`.
template <class T> class BindScope {
public:
    BindScope() = default;
    BindScope(const BindScope&) = delete;
    BindScope& operator=(const BindScope&) = delete;

    // Creates a binding of the control's side to the property of that name and puts it into the
    // list; runs nothing. Raises std::invalid_argument for a name the class lacks or a property
    // without a value.
    Binding& AddBinding(QObject* control, ControlSide side, std::string_view propertyName,
                        BindDirection direction, BindingsList& list);

    T* Object() const { return fObject; }
    // Takes the object (null for none; the same one again is fine) and runs every binding once,
    // in creation order.
    void SetObject(T* object);

    // The object reports a change of one property, or of all of them with an empty name: the
    // controls bound to it show the new value.
    void Notify(std::string_view propertyName) const;

private:
    class PropertyBinding;

    T* fObject = nullptr;
    std::vector<std::unique_ptr<Binding>> fBindings;
};

template <class T> class BindScope<T>::PropertyBinding final : public Binding {
public:
    PropertyBinding(const BindScope& scope, const catalog::Property<T>& property, QObject* control,
                    ControlSide side, BindDirection direction)
        : Binding(control, side, direction), fScope(scope), fProperty(property) {}

    std::string_view PropertyName() const override { return fProperty.name; }

    void ToControl() const override {
        if (T* object = fScope.Object()) SetControlValue(fProperty.get(*object));
    }

    void ToSource() const override {
        T* object = fScope.Object();
        QVariant value = ControlValue();
        if (object && value.isValid())
            fProperty.set(*object, FromControlValue(value, Side(), fProperty.kind));
    }

private:
    const BindScope& fScope;
    const catalog::Property<T>& fProperty;
};

template <class T>
Binding& BindScope<T>::AddBinding(QObject* control, ControlSide side, std::string_view propertyName,
                                  BindDirection direction, BindingsList& list) {
    const catalog::Property<T>* property = T::Properties().Find(propertyName);
    if (!property || !property->get || !property->set)
        throw std::invalid_argument("no bindable property " + std::string(propertyName));
    fBindings.push_back(std::make_unique<PropertyBinding>(*this, *property, control, side, direction));
    list.Add(*fBindings.back());
    return *fBindings.back();
}

template <class T> void BindScope<T>::SetObject(T* object) {
    fObject = object;
    for (const auto& binding : fBindings)
        binding->Run();
}

template <class T> void BindScope<T>::Notify(std::string_view propertyName) const {
    for (const auto& binding : fBindings)
        if (binding->WritesControl() && (propertyName.empty() || binding->PropertyName() == propertyName))
            binding->ToControl();
}

} // namespace editor
