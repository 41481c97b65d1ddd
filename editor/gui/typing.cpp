#include "editor/gui/typing.h"

#include "editor/gui/numberbox.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QPointer>

namespace editor {

namespace {

// The controls of this window only: a window's children include the windows it owns.
template <class W> QList<W*> OwnControls(QWidget& aWindow) {
    QList<W*> controls;
    for (W* control : aWindow.findChildren<W*>())
        if (control->window() == &aWindow) controls << control;
    return controls;
}

} // namespace

bool TakeTyping(QWidget& aWindow) {
    // The boxes first: one that refuses its text stops the command before any cell is taken.
    const QList<TNumberBox*> boxes = OwnControls<TNumberBox>(aWindow);
    for (TNumberBox* box : boxes) {
        if (const std::optional<std::string> refusal = box->Refusal()) {
            box->setFocus();
            platform::CurrentDialogs().ShowMessage(*refusal);
            return false;
        }
    }
    for (TNumberBox* box : boxes)
        box->CommitText();
    // An editor is open on the current cell only; it commits and closes as Enter would have it.
    for (QAbstractItemView* view : OwnControls<QAbstractItemView>(aWindow)) {
        const QModelIndex current = view->currentIndex();
        const QPointer<QWidget> editor = current.isValid() ? view->indexWidget(current) : nullptr;
        if (!editor) continue;
        QAbstractItemDelegate* delegate = view->itemDelegateForIndex(current);
        emit delegate->commitData(editor);
        if (editor) emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    return true;
}

} // namespace editor
