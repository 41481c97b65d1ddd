// A collapsible group: a header button with an arrow and a caption over its contents.
#pragma once

#include <QWidget>

class QToolButton;

namespace editor {

class TExpander : public QWidget {
    Q_OBJECT
public:
    // Takes aContent as its child; starts open.
    TExpander(const QString& aCaption, QWidget* aContent, QWidget* aParent = nullptr);

    bool IsExpanded() const;
    void SetExpanded(bool aExpanded);
    QToolButton* Header() const { return fHeader; }

private:
    void ShowExpanded(bool aExpanded);

    QToolButton* fHeader;
    QWidget* fContent;
};

} // namespace editor
