/*
 * Builds a collapsible group whose header is a checkable tool button; its checked state is the
 * expanded state. Toggling the button calls ShowExpanded, which sets the arrow and shows or hides
 * the content. SetExpanded and IsExpanded go through the button, so every change takes that one
 * path.
 */
#include "editor/gui/expander.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace editor {

TExpander::TExpander(const QString& aCaption, QWidget* aContent, QWidget* aParent)
    : QWidget(aParent), fHeader(new QToolButton(this)), fContent(aContent) {
    fHeader->setText(aCaption);
    fHeader->setCheckable(true);
    fHeader->setChecked(true);
    fHeader->setAutoRaise(true);
    fHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fHeader->setFocusPolicy(Qt::StrongFocus);
    QFont bold = fHeader->font();
    bold.setBold(true);
    fHeader->setFont(bold);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(fHeader);
    layout->addWidget(fContent);
    // Called directly because setChecked(true) ran before the connection existed, so no toggled
    // signal reached ShowExpanded.
    ShowExpanded(true);
    connect(fHeader, &QToolButton::toggled, this, &TExpander::ShowExpanded);
}

bool TExpander::IsExpanded() const {
    return fHeader->isChecked();
}

void TExpander::SetExpanded(bool aExpanded) {
    // toggled is emitted only when the state really changes; it then updates the arrow and the
    // content.
    fHeader->setChecked(aExpanded);
}

void TExpander::ShowExpanded(bool aExpanded) {
    fHeader->setArrowType(aExpanded ? Qt::DownArrow : Qt::RightArrow);
    fContent->setVisible(aExpanded);
}

} // namespace editor
