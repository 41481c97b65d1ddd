// Edits a cell of a grid through the grid's own editor, as a user does: the editor opens on the
// cell, takes the text as typed or pasted (through its validator, if any) and is closed with Enter
// or left open.
#pragma once

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace testenv {

// Opens the cell's editor and types aText into it (a null text leaves the cell's text as it is),
// leaving the editor open; null when the cell opens no editor.
inline QLineEdit* TypeIntoCell(QAbstractItemView& aView, const QModelIndex& aIndex,
                               const QString& aText = QString()) {
    aView.setCurrentIndex(aIndex);
    aView.edit(aIndex);
    auto* editor = qobject_cast<QLineEdit*>(aView.indexWidget(aIndex));
    if (editor && !aText.isNull()) {
        editor->selectAll();
        editor->insert(aText);
    }
    return editor;
}

// Types aText into the cell as TypeIntoCell does and presses Enter; false when the cell opens no
// editor.
inline bool EditCell(QAbstractItemView& aView, const QModelIndex& aIndex, const QString& aText = QString()) {
    QLineEdit* editor = TypeIntoCell(aView, aIndex, aText);
    if (!editor) return false;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    // The delegate commits and closes its editor through a queued call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return true;
}

} // namespace testenv
