#include "updater/htmllistbox.h"

#include "updater/visibletext.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace updater {
namespace {

// Takes the place of the document's image handler, which would otherwise read a picture's file
// itself when the document gives it none.
class NoPictures : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return {}; }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

// The document of one line: it loads no resource at all, no picture and no style sheet, from a
// file or the network, whatever markup the line holds.
class LineDocument : public QTextDocument {
public:
    LineDocument() { documentLayout()->registerHandler(QTextFormat::ImageObject, new NoPictures(this)); }

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

class HtmlDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString html = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        LineDocument document;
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
        LineDocument document;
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
    addItem(VisibleText(html));
    if (!select) return;
    setCurrentRow(count() - 1);
    // The new line has no place yet until the delayed layout runs, and scrolling needs one.
    doItemsLayout();
    scrollToItem(currentItem());
}

QStringList THtmlListBox::Lines() const {
    QStringList lines;
    for (int i = 0; i < count(); ++i)
        lines << item(i)->text();
    return lines;
}

} // namespace updater

#include "htmllistbox.moc"
