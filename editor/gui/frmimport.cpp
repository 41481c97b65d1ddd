// The import dialog "Импорт": the preview of a device table and the controls of its import mask,
// bound to the mask by property name.
#include "editor/gui/frmimport.h"
#include "editor/gui/numberbox.h"
#include "editor/gui/qttext.h"
#include "editor/gui/typing.h"

#include "platform/cp1251.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>

namespace editor {

namespace {

constexpr int kPanelHeight = 210;
constexpr int kPanelClosedHeight = 20;

// A column picker and the mask's column that it chooses, from 0 to `last`.
struct Picker {
    const char* name;
    const char* caption;
    std::string_view property;
    int last;
};

// The captions carry the dialog's keyboard mnemonics, one letter each.
constexpr Picker kPickers[] = {
    {"pbxNameTip", "Наименование &ТИПа:", "NameTip", 10},
    {"pbxNameP", "&Наименование:", "NamePrib", 20},
    {"pbxGlubina", "&Глубина:", "Glub", 20},
    {"pbxDlina", "&Длина:", "Dlina", 20},
    {"pbxVisota", "&Высота:", "Visota", 20},
    {"pbxKwt", "Тепло&съём:", "Kwt", 20},
    {"pbxLitr", "&Литр:", "Litr", 20},
    {"pbxMassa", "&Масса:", "Massa", 20},
};

// An item of lst1: a fixed value of the mask and its look-up switch.
struct FixedValue {
    const char* caption;
    const char* spin;
    const char* check;
    std::string_view value;
    std::string_view seek;
    double max;
    int decimals; // 0 for whole numbers
};

// The fixed values' captions repeat the pickers' and so carry no mnemonics.
constexpr FixedValue kFixedValues[] = {
    {"Глубина:", "spnGlubina", "chkGlubina", "DefGlub", "IsSeekTipGlub", 9999999, 0},
    {"Высота:", "spnVisota", "chkVisota", "DefVisota", "IsSeekTipVisota", 999999, 0},
    {"Масса:", "spnMassa", "chkMassa", "DefMassa", "IsSeekTipMassa", 999999, 0},
    {"Длина:", "spnDlina", "chkDlina", "DefDlina", "IsSeekTipDlina", 999999, 0},
    {"Литр:", "spnLitr", "chkLitr", "DefLitr", "IsSeekTipLitr", 999999, 3},
    {"Теплосъём:", "spnTeplosem", "chkTeplos", "DefKwt", "IsSeekTipKwt", 999999, 3},
};

// An edit of a text that goes into the catalog.
QLineEdit* NewCatalogTextEdit(const char* aName) {
    auto* edit = Named(new QLineEdit, aName);
    edit->setValidator(new TCatalogTextValidator(edit));
    return edit;
}

// Preview columns fit their texts up to this many average characters; the tooltip shows the rest.
constexpr int kPreviewColumnChars = 40;

// A cell of the preview, with its whole text as its tooltip.
class TPreviewCell : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    QVariant data(int aRole) const override {
        return QTableWidgetItem::data(aRole == Qt::ToolTipRole ? Qt::DisplayRole : aRole);
    }
};

// The lower panel: its three blocks side by side where it is wide enough for them, else the right
// one under the other two, so that the dialog fits a small screen. What its height cannot show
// scrolls; a control reached with Tab scrolls into view.
class TReflowPanel : public QScrollArea {
public:
    // The middle block takes the width to spare.
    TReflowPanel(QWidget* aLeft, QWidget* aMiddle, QWidget* aRight, QWidget* aParent)
        : QScrollArea(aParent), fBlocks{aLeft, aMiddle, aRight} {
        auto* content = new QWidget;
        fGrid = new QGridLayout(content);
        fGrid->setContentsMargins(0, 0, 0, 0);
        fGrid->addWidget(aLeft, 0, 0);
        fGrid->addWidget(aMiddle, 0, 1);
        fGrid->setColumnStretch(1, 1);
        Place(false);
        setWidget(content);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setMinimumWidth(content->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width());
    }

    // The height that shows every block at aWidth without scrolling.
    int HeightFor(int aWidth) const {
        const int top = std::max(fBlocks[0]->sizeHint().height(), fBlocks[1]->sizeHint().height());
        const int right = fBlocks[2]->sizeHint().height();
        return aWidth >= WideWidth() ? std::max(top, right)
                                     : top + std::max(0, fGrid->verticalSpacing()) + right;
    }

protected:
    void resizeEvent(QResizeEvent* aEvent) override {
        Place(aEvent->size().width() >= WideWidth());
        QScrollArea::resizeEvent(aEvent);
    }

private:
    int WideWidth() const {
        int width = 2 * std::max(0, fGrid->horizontalSpacing());
        for (const QWidget* block : fBlocks)
            width += block->sizeHint().width();
        return width;
    }

    void Place(bool aWide) {
        if (fWide == aWide) return;
        fWide = aWide;
        QWidget* right = fBlocks[2];
        fGrid->removeWidget(right);
        if (aWide)
            fGrid->addWidget(right, 0, 2);
        else
            fGrid->addWidget(right, 1, 0, 1, 2, Qt::AlignLeft);
    }

    std::array<QWidget*, 3> fBlocks;
    QGridLayout* fGrid = nullptr;
    std::optional<bool> fWide;
};

} // namespace

TfrmImport::TfrmImport(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(Q("Импорт"));
    resize(837, 497);

    // Made first, the panel's controls come first when Tab goes round, the preview last.
    Panel1 = NewLowerPanel();
    StringGrid1 = Named(new QTableWidget(this), "StringGrid1");
    StringGrid1->setShowGrid(false);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next control; the arrow keys move between the cells.
    StringGrid1->setTabKeyNavigation(false);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setDefaultSectionSize(21);
    // The button comes after every setting.
    setTabOrder(findChild<QWidget*>(QLatin1String(std::end(kFixedValues)[-1].check)), Ok);
    findChild<QWidget*>(QLatin1String(kPickers[0].name))->setFocus();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1, 1);
    layout->addWidget(Panel1);
    // The panel shows every control at the dialog's width; the dialog grows by what the panel needs
    // beyond its designed height, so that the preview keeps its room, as far as the screen allows.
    const QMargins margins = layout->contentsMargins();
    const int panelHeight = std::max(kPanelHeight, static_cast<const TReflowPanel*>(Panel1)->HeightFor(
                                                       width() - margins.left() - margins.right()));
    Panel1->setFixedHeight(panelHeight);
    int height = this->height() + panelHeight - kPanelHeight;
    if (const QScreen* screen = this->screen())
        height = std::min(height, screen->availableGeometry().height() - 48);
    resize(width(), height);

    // The panel grows open, then the button turns twice (shown as two fades).
    auto* grow = new QVariantAnimation;
    grow->setStartValue(kPanelClosedHeight);
    grow->setEndValue(panelHeight);
    grow->setDuration(2500);
    grow->setEasingCurve(QEasingCurve::InOutCirc);
    connect(grow, &QVariantAnimation::valueChanged, Panel1,
            [panel = Panel1](const QVariant& height) { panel->setFixedHeight(height.toInt()); });
    auto* opening = new QSequentialAnimationGroup(this);
    opening->addPause(1000);
    opening->addAnimation(grow);
    connect(opening, &QAbstractAnimation::finished, this, &TfrmImport::FloatAnimation1Finish);
    FloatAnimation1 = opening;

    auto* okOpacity = new QGraphicsOpacityEffect(Ok);
    Ok->setGraphicsEffect(okOpacity);
    auto* turn = new QPropertyAnimation(okOpacity, "opacity");
    turn->setDuration(2000);
    constexpr std::pair<double, double> kTurns[] = {{0, 1}, {0.25, 0.2}, {0.5, 1}, {0.75, 0.2}, {1, 1}};
    for (const auto& [step, opacity] : kTurns)
        turn->setKeyValueAt(step, opacity);
    turn->setEasingCurve(QEasingCurve::InQuart);
    auto* turning = new QSequentialAnimationGroup(this);
    turning->addPause(1000);
    turning->addAnimation(turn);
    aniKeyOk = turning;

    Maska.SetOnChange([this](std::string_view name) { MaskaChanged(name); });
    const QScopedValueRollback syncing(fSyncing, true);
    BindScope1.SetObject(&Maska);
}

TfrmImport::~TfrmImport() {
    // The controls outlive the bindings by a moment; none may call back into them meanwhile.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

QScrollArea* TfrmImport::NewLowerPanel() {
    QWidget* left = NewGroupBox1();
    QWidget* middle = NewTextsColumn();
    QWidget* right = NewLst1();
    return Named(new TReflowPanel(left, middle, right, this), "Panel1");
}

QWidget* TfrmImport::NewGroupBox1() {
    auto* box = Named(new QGroupBox(Q("Сопоставление колонок и данных")), "GroupBox1");
    auto* grid = new QGridLayout(box);
    // The type name and "Отдельная строка" share the first line, the other pickers go two a line,
    // added in reading order, which Tab follows.
    for (int i = 0; i < int(std::size(kPickers)); ++i) {
        const Picker& p = kPickers[i];
        auto* picker = Named(new QComboBox, p.name);
        picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        for (int column = 0; column <= p.last; ++column)
            picker->addItem(QString::number(column));
        auto* caption = BuddyLabel(p.caption, picker);
        const int slot = i == 0 ? 0 : i + 1;
        grid->addWidget(caption, slot / 2, slot % 2 * 2);
        grid->addWidget(picker, slot / 2, slot % 2 * 2 + 1);
        Bind(picker, ControlSide::ItemIndex, p.property, &QComboBox::currentIndexChanged);
        if (i == 0) {
            auto* yesOtherCol = Named(new QCheckBox(Q("&Отдельная строка")), "chkYesOtherCol");
            grid->addWidget(yesOtherCol, 0, 2, 1, 2);
            Bind(yesOtherCol, ControlSide::IsChecked, "YesOtherCol", &QCheckBox::toggled);
        }
    }
    grid->setRowStretch(grid->rowCount(), 1);
    return box;
}

QWidget* TfrmImport::NewTextsColumn() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* texts = new QFormLayout;
    QLineEdit* postav = NewCatalogTextEdit("edtPostav");
    QLineEdit* adress = NewCatalogTextEdit("cedtAdress");
    adress->setClearButtonEnabled(true);
    texts->addRow(Q("&Поставщик:"), postav); // the label's buddy is its edit
    texts->addRow(Q("&Адрес:"), adress);
    layout->addLayout(texts);
    Bind(postav, ControlSide::Text, "Postavshik", &QLineEdit::textChanged);
    Bind(adress, ControlSide::Text, "Adress", &QLineEdit::textChanged);

    // The expander: the check in its header opens and closes the comment edit below it.
    auto* expander = Named(new QWidget, "Expander1");
    auto* expanderLayout = new QVBoxLayout(expander);
    expanderLayout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QCheckBox(Q("Не до&бавлять Наименования ТИПа в Комментрии "));
    QLineEdit* koment = NewCatalogTextEdit("edtKomentar");
    koment->setClearButtonEnabled(true);
    expanderLayout->addWidget(header);
    expanderLayout->addWidget(koment);
    edtKomentar = koment;
    Expander1CheckChange(false);
    connect(header, &QCheckBox::toggled, this, &TfrmImport::Expander1CheckChange);
    Bind(koment, ControlSide::Text, "Koment", &QLineEdit::textChanged);
    layout->addWidget(expander);

    auto* isKwt = Named(new QCheckBox(Q("Т&еплосъём в Вт")), "chkKwt");
    layout->addWidget(isKwt);
    Bind(isKwt, ControlSide::IsChecked, "IsKwt", &QCheckBox::toggled);
    layout->addStretch(1);

    auto* ok = Named(new QPushButton(Q("Начать импорт")), "Ok");
    ok->setAutoDefault(false); // Enter in an edit must not start the import
    connect(ok, &QPushButton::clicked, this, [this] { RunCommand(*this, [this] { accept(); }); });
    layout->addWidget(ok, 0, Qt::AlignRight);
    Ok = ok;
    return column;
}

QWidget* TfrmImport::NewLst1() {
    auto* list = Named(new QFrame, "lst1");
    list->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(list);
    for (int i = 0; i < int(std::size(kFixedValues)); ++i) {
        const FixedValue& f = kFixedValues[i];
        auto* spin = Named(new TNumberBox(f.decimals ? TNumberBox::Kind::Decimal : TNumberBox::Kind::Whole, 0,
                                          f.max, 1, 0, f.decimals),
                           f.spin);
        auto* seek = Named(new QCheckBox(Q("Не искать в ТИПе?")), f.check);
        // Only a set switch lets the value be edited; the import uses the value either way.
        spin->setEnabled(false);
        connect(seek, &QCheckBox::toggled, spin, &QWidget::setEnabled);
        Bind(spin, ControlSide::Value, f.value, &TNumberBox::valueChanged);
        Bind(seek, ControlSide::IsChecked, f.seek, &QCheckBox::toggled);

        auto* item = new QWidget;
        auto* itemLayout = new QGridLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->addWidget(BuddyLabel(f.caption, spin), 0, 0);
        itemLayout->addWidget(spin, 0, 1);
        itemLayout->addWidget(seek, 1, 0, 1, 2);
        grid->addWidget(item, i / 2, i % 2);
    }
    return list;
}

template <class Control, class Signal>
void TfrmImport::Bind(Control* aControl, ControlSide aSide, std::string_view aProperty, Signal aChanged) {
    BindScope1.AddBinding(aControl, aSide, aProperty, BindDirection::Bidirectional, BindingsList1);
    connect(aControl, aChanged, this, [this, aControl] { pbxNamePChange(aControl); });
}

void TfrmImport::pbxNamePChange(QObject* aControl) {
    if (fSyncing) return;
    const QScopedValueRollback syncing(fSyncing, true);
    BindingsList1.Notify(aControl);
}

void TfrmImport::MaskaChanged(std::string_view aName) {
    if (fSyncing) return;
    const QScopedValueRollback syncing(fSyncing, true);
    BindScope1.Notify(aName);
}

void TfrmImport::Expander1CheckChange(bool aChecked) {
    edtKomentar->setVisible(aChecked);
}

void TfrmImport::FloatAnimation1Finish() {
    Panel1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    aniKeyOk->start();
}

void TfrmImport::LoadData() {
    std::size_t columns = std::size_t(StringGrid1->columnCount());
    for (const TImportRow& row : List)
        columns = std::max(columns, row.size());
    StringGrid1->setUpdatesEnabled(false);
    StringGrid1->setRowCount(int(List.size()));
    StringGrid1->setColumnCount(int(columns));
    for (std::size_t i = 0; i < List.size(); ++i)
        for (std::size_t j = 0; j < List[i].size(); ++j)
            if (!List[i][j].empty())
                StringGrid1->setItem(int(i), int(j), new TPreviewCell(FromCp1251(List[i][j])));
    QStringList headers;
    for (std::size_t j = 0; j < columns; ++j)
        headers << QString::number(j);
    StringGrid1->setHorizontalHeaderLabels(headers);
    StringGrid1->resizeColumnsToContents();
    const int widest = StringGrid1->fontMetrics().averageCharWidth() * kPreviewColumnChars;
    for (int j = 0; j < int(columns); ++j)
        StringGrid1->setColumnWidth(j, std::min(StringGrid1->columnWidth(j), widest));
    StringGrid1->setUpdatesEnabled(true);
}

bool TfrmImport::ShowModal() {
    // No scroll bar flickers while the panel grows.
    Panel1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Panel1->setFixedHeight(kPanelClosedHeight);
    FloatAnimation1->start();
    return exec() == QDialog::Accepted;
}

void TImportProgressBar::Start(int aMax) {
    fProgressBar->setRange(0, aMax);
    fProgressBar->setValue(0);
    fProgressBar->show();
}

// QProgressBar repaints at once whenever the value it shows changes.
void TImportProgressBar::Step() {
    fProgressBar->setValue(fProgressBar->value() + 1);
}

void TImportProgressBar::Hide() {
    fProgressBar->hide();
}

} // namespace editor
