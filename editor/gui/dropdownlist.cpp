/*
 * Keeps a drop-down position apart from QComboBox's own index, which only displays it. Picks from
 * the user flow into the kept position. Display updates run with signals blocked, so they never
 * overwrite the kept value.
 */
#include "editor/gui/dropdownlist.h"

#include <QSignalBlocker>

#include <algorithm>

namespace editor {

TDropDownList::TDropDownList(QWidget* aParent) : QComboBox(aParent) {
    // The user's pick (or a caller using the inherited setter) becomes the kept position.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Avoids a second signal when SetItemIndex already stored this value.
        if (index == fItemIndex) return;
        fItemIndex = index;
        emit ItemIndexChanged(fItemIndex);
    });
}

void TDropDownList::SetItemIndex(int aIndex) {
    // E.g. -5 becomes -1.
    aIndex = std::max(aIndex, -1);
    const bool changed = aIndex != fItemIndex;
    fItemIndex = aIndex;
    ShowItemIndex();
    if (changed) emit ItemIndexChanged(fItemIndex);
}

void TDropDownList::SetItems(const QStringList& aItems) {
    const QSignalBlocker blocker(this);
    clear();
    addItems(aItems);
    ShowItemIndex();
}

void TDropDownList::ShowItemIndex() {
    const QSignalBlocker blocker(this);
    // A position at or past count shows no item; e.g. 7 with 3 items displays -1 while fItemIndex
    // stays 7.
    QComboBox::setCurrentIndex(fItemIndex < count() ? fItemIndex : -1);
}

} // namespace editor
