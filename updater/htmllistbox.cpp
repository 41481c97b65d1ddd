#include "updater/htmllistbox.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace updater {
namespace {

class HtmlDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString html = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        QTextDocument document;
        Prepare(document, html, opt);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = opt.palette;
        if (opt.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        const QRect text = opt.widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        painter->save();
        painter->translate(text.topLeft());
        painter->setClipRect(text.translated(-text.topLeft()));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QTextDocument document;
        Prepare(document, opt.text, opt);
        return {static_cast<int>(document.idealWidth()), static_cast<int>(document.size().height())};
    }

private:
    static void Prepare(QTextDocument& document, const QString& html, const QStyleOptionViewItem& opt) {
        document.setDefaultFont(opt.font);
        document.setDocumentMargin(1);
        document.setHtml(html);
    }
};

} // namespace

THtmlListBox::THtmlListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new HtmlDelegate(this));
    setSortingEnabled(false);
    setFrameShape(QFrame::NoFrame);
}

void THtmlListBox::AddLine(const QString& html, bool select) {
    addItem(html);
    if (!select) return;
    setCurrentRow(count() - 1);
    // The new line has no place yet until the delayed layout runs, and scrolling needs one.
    doItemsLayout();
    scrollToItem(currentItem());
}

QStringList THtmlListBox::Lines() const {
    QStringList lines;
    for (int i = 0; i < count(); ++i) lines << item(i)->text();
    return lines;
}

} // namespace updater
