/*
 * Keeps the checked device types in checking order, plus a map from each type to its place in the
 * list, and copies a change made on the panel into all of them.
 */
#include "editor/gui/selectlist.h"

#include "editor/gui/priborpanel.h"
#include "platform/numformat.h"

namespace editor {

void TSelectList::Add(catalog::TPriborClass* aPriborClass) {
    if (!aPriborClass || Contains(aPriborClass)) return;
    // The iterator of the new list element is stored so that Remove can erase it without scanning
    // the list.
    fPositions.emplace(aPriborClass, fItems.insert(fItems.end(), aPriborClass));
}

void TSelectList::Remove(const catalog::TPriborClass* aPriborClass) {
    const auto found = fPositions.find(aPriborClass);
    if (found == fPositions.end()) return;
    fItems.erase(found->second);
    fPositions.erase(found);
}

void TSelectList::Clear() {
    fItems.clear();
    fPositions.clear();
}

bool TSelectList::Editing(QObject* Sender) const {
    // A scope with the changed control's one binding writes only that value into each type.
    BindScope<catalog::TPriborClass> copy;
    BindingsList copyList;
    fPanel.AddCopyBinding(Sender, copy, copyList);
    const double today = platform::Today();
    for (catalog::TPriborClass* priborClass : fItems) {
        priborClass->DateEditing = today;
        copy.SetObject(priborClass);
    }
    return false;
}

} // namespace editor
