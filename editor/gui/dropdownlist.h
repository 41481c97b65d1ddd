// A drop-down list that keeps whatever position it is given, also one beyond its items (then it
// shows no item text), and keeps it when its items are replaced. Device types store positions in
// lists that may be shorter for another maker or in this version, so a position must survive a
// list without it.
#pragma once

#include <QComboBox>

namespace editor {

class TDropDownList : public QComboBox {
    Q_OBJECT
    // Shadows QComboBox's position, so that bindings by name reach the kept one.
    Q_PROPERTY(int currentIndex READ ItemIndex WRITE SetItemIndex NOTIFY ItemIndexChanged)

public:
    explicit TDropDownList(QWidget* aParent = nullptr);

    // The kept position; -1 for no item.
    int ItemIndex() const { return fItemIndex; }
    // Any position from -1 up; a lower one counts as -1.
    void SetItemIndex(int aIndex);
    // Replaces the items; the position stays as it was.
    void SetItems(const QStringList& aItems);

signals:
    void ItemIndexChanged(int index);

private:
    void ShowItemIndex();

    int fItemIndex = -1;
};

} // namespace editor
