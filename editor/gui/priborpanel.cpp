// The panel of the device type selected in the editor's tree: its controls bound to the type, the
// coefficient and size grids, and the edits that reach every checked type.
#include "editor/gui/priborpanel.h"
#include "editor/gui/qttext.h"

#include "editor/gui/dropdownlist.h"
#include "editor/gui/expander.h"
#include "editor/gui/frmpriborlibedit.h"
#include "editor/gui/numberbox.h"
#include "editor/gui/sizegridmodel.h"
#include "editor/gui/typing.h"
#include "platform/cp1251.h"
#include "platform/numformat.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

namespace editor {
namespace {

using catalog::TNaprC;
using catalog::TPriborClass;

// Latin-1 conversion for the formatter's output: formatted numbers and dates.
QString FromAscii(const std::string& text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// One row of the binding table: a control, its side for showing and for writing back, and the
// type's property of that name.
struct BindingRow {
    const char* control;
    // show and save differ only for the count and diameter boxes, which write back through
    // RoundValue.
    ControlSide show;
    ControlSide save;
    std::string_view property;
};

using S = ControlSide;
// Row positions are data: kSaveOrder refers to them by index, with 18 being pbxHidroGrupp.
constexpr BindingRow kBindings[] = {
    {"edtName", S::Text, S::Text, "NameP"},
    {"edtPostav", S::Text, S::Text, "Postavka"},
    {"edtAdress", S::Text, S::Text, "Adress"},
    {"edtKomentar", S::Text, S::Text, "Koment"},
    {"spnA", S::Value, S::Value, "A"},
    {"spndTnu", S::Value, S::Value, "DTm"},
    {"spnG", S::Value, S::Value, "G"},
    {"spnBeta1", S::Value, S::Value, "beta1"},
    {"spnBeta2", S::Value, S::Value, "beta2"},
    {"spnBeta3", S::Value, S::Value, "beta3"},
    {"spnDyPatrubka", S::Value, S::RoundValue, "DyPatrubka"},
    {"spnDyGreushElem", S::Value, S::RoundValue, "Dy"},
    {"spnChisloHodov", S::Value, S::RoundValue, "Hod"},
    {"spnChisloRiadov", S::Value, S::RoundValue, "ColJarus"},
    {"spnChisloOtvodov", S::Value, S::RoundValue, "Otvod"},
    {"spnKMSDy_14", S::Value, S::Value, "KMSsek14"},
    {"spnKMSsek13_19", S::Value, S::Value, "KMSsek13_19"},
    {"spnKMSsek20", S::Value, S::Value, "KMSsek20"},
    {"pbxHidroGrupp", S::ItemIndex, S::ItemIndex, "Grup"},
    {"pbxMaterGreushElem", S::ItemIndex, S::ItemIndex, "MatTrub"},
    {"pbxPostList", S::ItemIndex, S::ItemIndex, "IzgTerm"},
    {"cbbTipTerm1Tr", S::ItemIndex, S::ItemIndex, "TipTerm1Tr"},
    {"cbbTipTerm2Tr", S::ItemIndex, S::ItemIndex, "TipTerm2Tr"},
    {"chk1SekPrib", S::IsChecked, S::IsChecked, "SekcPribor"},
};
// The write-back bindings run with the hydraulic group right after the four texts.
constexpr int kSaveOrder[] = {0,  1,  2,  3,  18, 4,  5,  6,  7,  8,  9,  10,
                              11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23};
// Checks only that both tables have the same length, not that each index appears once.
static_assert(std::size(kSaveOrder) == std::size(kBindings));

// A number box of the panel with the text beside it.
struct BoxSpec {
    const char* name;
    const char* caption;
    TNumberBox::Kind kind;
    // Passed to the TNumberBox constructor in this order.
    double min, max, step, value;
};

using K = TNumberBox::Kind;
// Laid out two a line, so consecutive entries alternate between the left and right columns: spnA
// and spnBeta1 share the first line.
constexpr BoxSpec kThermalBoxes[] = {
    {"spnA", "A", K::Whole, 0, 9999999, 1, 1000},        {"spnBeta1", "B1", K::Decimal, 0, 100, 1, 1},
    {"spndTnu", "dTну, С°", K::Whole, 0, 150, 1, 70},    {"spnBeta2", "B2 стена", K::Decimal, 0, 10, 0.01, 1},
    {"spnG", "Gну, кг/час", K::Whole, 0, 99999, 1, 360}, {"spnBeta3", "В2 окно", K::Decimal, 0, 10, 0.01, 1},
};
constexpr BoxSpec kNoSekcBoxes[] = {
    {"spnDyGreushElem", "Dy - Гидравлический диаметр греющего элемента, мм ", K::Whole, 3, 2000, 1, 3},
    {"spnChisloHodov", "Число ходов для теплоносителя прибора, шт.", K::Whole, 0, 100, 1, 0},
    {"spnChisloRiadov", "Число рядов труб по одному ходу теплоносителя шт.", K::Whole, 0, 100, 1, 0},
    {"spnChisloOtvodov", "Число отводов по ходу теплоносителя, шт.", K::Whole, 0, 200, 1, 0},
};
constexpr BoxSpec kSekcBoxes[] = {
    {"spnKMSDy_14", "Кмс при подводке к прибору при Dy < 14 mm", K::Decimal, 0, 99999, 0.1, 0},
    {"spnKMSsek13_19", "Кмс при подводке к прибору при Dy>13mm Dy<20mm", K::Decimal, 0, 100, 0.1, 0},
    {"spnKMSsek20", "Кмс при подводке к прибору при  Dy > 19 mm", K::Decimal, 0, 100, 0.1, 0},
};
// A single spec, handed to AddBoxes as a span of one.
constexpr BoxSpec kDyPatrubka = {
    "spnDyPatrubka", "Диаметр присоединительного патрубка прибора", K::Whole, 3, 9999999, 1, 3};

// Hydraulic groups by position (Grup).
constexpr const char* kHidroGroups[] = {
    "Типа радиатор",
    "Линейный элемент с 1 ходом теплон. Проходные",
    "Змеевикового типа. Подключен - с 1 стороны.",
    "Теплоноситель делится на 2  потока Конц. и Прох.",
    "Многоходовые из труб, Концевые",
};

// The material's position is what the type stores (MatTrub), through the ItemIndex binding.
constexpr const char* kMaterials[] = {"Сталь", "Медь", "Алюминий", "Чугун"};

// Valve makers by position: device types store the position (IzgTerm), so the order is data.
constexpr const char* kThermostatMakers[] = {
    "Отсутствует",
    "Herz-Armaturen",
    "Danfoss",
    "Far (Терморос)",
    "Comap",
    "Watts",
    "Россия",
    "Heimeier-TA (IMI)",
    "Oventrop",
    "Vesta-trading",
    "Siemens",
    "Саранск_ПСЗ",
    "Абстракт",
    "Honeywell",
    "ЧелябСпецграджанстрой",
    "Broen",
    "WESERarmaturen",
    "Luxor(Терем)",
    "FlowCon International",
    "TAEN",
    "HUMMEL",
    "АДЛ",
};
// A change in the number of makers stops the build here.
static_assert(std::size(kThermostatMakers) == 22);

// The coefficient grid: rows are the type's triples, columns 1 to 3 the flow schemes.
constexpr const char* kCorrectionLabels[] = {"степень n+1", "степень m", "поправка С", "поправка P",
                                             "поправка ag"};
constexpr const char* kCorrectionHeaders[] = {"Поправки", "вниз", "верх", "низ-низ"};
// Indexed by grid row; each member returns a reference to one of the type's triples.
constexpr TNaprC& (TPriborClass::*kTriples[])() const = {&TPriborClass::N, &TPriborClass::m, &TPriborClass::c,
                                                         &TPriborClass::p, &TPriborClass::ag};
// Indexed by grid column minus one, since column 0 holds the labels.
constexpr double TNaprC::*kSchemes[] = {&TNaprC::Vniz, &TNaprC::Vverx, &TNaprC::NizNiz};

// Returns a reference, so a caller can write through it; row 2, column 3 gives c().NizNiz.
double& Coefficient(const TPriborClass& priborClass, int row, int column) {
    return (priborClass.*kTriples[row])().*kSchemes[column - 1];
}

// Reports every end of editing of a number cell, also one that leaves the text as it was, which the
// grid itself does not report.
class TEditingDoneDelegate : public TNumberCellDelegate {
public:
    TEditingDoneDelegate(std::function<void(const QModelIndex&)> aDone, QObject* aParent)
        : TNumberCellDelegate(aParent), fDone(std::move(aDone)) {}

    void setModelData(QWidget* aEditor, QAbstractItemModel* aModel,
                      const QModelIndex& aIndex) const override {
        // The base runs first, so the cell's text and kept value are already updated when the
        // callback reads them.
        TNumberCellDelegate::setModelData(aEditor, aModel, aIndex);
        fDone(aIndex);
    }

private:
    std::function<void(const QModelIndex&)> fDone;
};

// Adds the boxes with their texts to a grid, perLine boxes a line from `line` on, and hands each
// box to its field.
void AddBoxes(QGridLayout* grid, int line, int perLine, std::span<const BoxSpec> specs,
              std::initializer_list<TNumberBox**> fields) {
    // fields must hold at least as many pointers as specs; the iterator advances with i.
    auto field = fields.begin();
    for (int i = 0; i < int(specs.size()); ++i, ++field) {
        const BoxSpec& spec = specs[std::size_t(i)];
        auto* box = Named(new TNumberBox(spec.kind, spec.min, spec.max, spec.step, spec.value), spec.name);
        // The caption takes column 2*(i % perLine) and the box the next one; with perLine 2, i = 3
        // lands on line+1, columns 2 and 3.
        grid->addWidget(BuddyLabel(spec.caption, box), line + i / perLine, i % perLine * 2);
        grid->addWidget(box, line + i / perLine, i % perLine * 2 + 1, Qt::AlignRight);
        **field = box;
    }
}

// A panel of boxes, one with its text a line.
QWidget* NewBoxPanel(const char* name, std::span<const BoxSpec> specs,
                     std::initializer_list<TNumberBox**> fields) {
    auto* panel = Named(new QWidget, name);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    AddBoxes(grid, 0, 1, specs, fields);
    return panel;
}

// A plus or a minus, drawn, for the size-row buttons.
QIcon SignIcon(bool plus, const QPalette& palette) {
    // A transparent 16-by-16 pixmap with a horizontal stroke, and a vertical one for plus, drawn
    // in the palette's button-text colour.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(palette.color(QPalette::ButtonText), 2));
    painter.drawLine(3, 8, 13, 8);
    if (plus) painter.drawLine(8, 3, 8, 13);
    return QIcon(pixmap);
}

// The system's own texts, as list items.
QStringList ToStrings(std::span<const char* const> texts) {
    QStringList strings;
    for (const char* text : texts)
        strings << Q(text);
    return strings;
}

// Catalog texts (code page 1251), as list items.
QStringList ToStrings(const std::vector<std::string>& texts) {
    QStringList strings;
    strings.reserve(qsizetype(texts.size()));
    for (const std::string& text : texts)
        strings << FromCp1251(text);
    return strings;
}

// A day as a short date; a day count that names no calendar day shows nothing.
QString DateText(double date) {
    try {
        // A ConvertError from the formatter becomes an empty text.
        return FromAscii(platform::DateToStr(date));
    } catch (const platform::ConvertError&) {
        return {};
    }
}

} // namespace

TPriborPanel::TPriborPanel(TfrmPriborLibEdit& aWindow, QWidget* aParent)
    : QWidget(aParent), FWindow(aWindow) {
    setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewHeader());
    Expander1 = Named(new TExpander(Q("Теплотехнические характеристики"), NewThermal()), "Expander1");
    layout->addWidget(Expander1);
    Expander2 = Named(new TExpander(Q("Гидравлические характеристики и составные элементы"), NewHydraulic()),
                      "Expander2");
    layout->addWidget(Expander2);
    // Only the size rows take the extra height (stretch 1).
    layout->addWidget(NewSizeRows(), 1);
    SetTabOrder();
    // The makers list is filled before pbxPostList is connected below, so filling it runs no
    // pbxPostListChange.
    FillThermostatMakers();

    for (QLineEdit* edit : {edtName, edtPostav, edtAdress, edtKomentar})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { edtNameChange(edit); });
    // Runs after every box is built, so each TNumberBox child of the panel is connected.
    for (TNumberBox* box : findChildren<TNumberBox*>())
        connect(box, &TNumberBox::valueChanged, this, [this, box] { edtNameChange(box); });
    // pbxHidroGrupp and pbxPostList are left out: their own handlers below call DoNotify after
    // their extra work.
    for (TDropDownList* list : {pbxMaterGreushElem, cbbTipTerm1Tr, cbbTipTerm2Tr})
        connect(list, &TDropDownList::ItemIndexChanged, this, [this, list] { edtNameChange(list); });
    connect(chk1SekPrib, &QCheckBox::toggled, this, [this] { edtNameChange(chk1SekPrib); });
    connect(pbxHidroGrupp, &TDropDownList::ItemIndexChanged, this, &TPriborPanel::pbxHidroGruppChange);
    connect(pbxPostList, &TDropDownList::ItemIndexChanged, this, &TPriborPanel::pbxPostListChange);
    // The delegate is owned by the grid and passes the edited cell's column and row.
    grdAddNapr->setItemDelegate(new TEditingDoneDelegate(
        [this](const QModelIndex& aIndex) { grdAddNaprEditingDone(aIndex.column(), aIndex.row()); },
        grdAddNapr));
    connect(btnAddPribStr, &QToolButton::clicked, this,
            [this] { RunCommand(FWindow, [this] { btnAddPribStrClick(); }); });
    connect(btnDelPribStr, &QToolButton::clicked, this,
            [this] { RunCommand(FWindow, [this] { btnDelPribStrClick(); }); });

    // The panel follows the window's tree: the current item picks the type shown, and check boxes
    // fill the checked list.
    connect(FWindow.tvPribopLib, &QTreeWidget::currentItemChanged, this, &TPriborPanel::tvPribopLibChange);
    connect(FWindow.tvPribopLib, &QTreeWidget::itemChanged, this, &TPriborPanel::TreeItemChanged);
}

TPriborPanel::~TPriborPanel() {
    // The controls outlive the bindings by a moment; none may call back into the panel meanwhile.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

QWidget* TPriborPanel::NewHeader() {
    auto* pnl1 = Named(new QWidget, "pnl1");
    auto* grid = new QGridLayout(pnl1);
    grid->setContentsMargins(0, 0, 0, 0);
    txtTip = Named(new QLabel, "txtTip");
    txtTip->setFrameShape(QFrame::StyledPanel);
    txtTip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(txtTip, 0, 0, 1, 4);
    edtName = Named(new QLineEdit, "edtName");
    edtPostav = Named(new QLineEdit, "edtPostav");
    edtKomentar = Named(new QLineEdit, "edtKomentar");
    edtAdress = Named(new QLineEdit, "edtAdress");
    // Each edit gets its own validator, owned by that edit.
    for (QLineEdit* edit : {edtName, edtPostav, edtKomentar, edtAdress})
        edit->setValidator(new TCatalogTextValidator(edit));
    edtKomentar->setClearButtonEnabled(true);
    edtAdress->setClearButtonEnabled(true);
    grid->addWidget(BuddyLabel("Наименование:", edtName), 1, 0);
    grid->addWidget(edtName, 1, 1);
    grid->addWidget(BuddyLabel("Поставщик:", edtPostav), 1, 2);
    grid->addWidget(edtPostav, 1, 3);
    grid->addWidget(BuddyLabel("Комментарии:", edtKomentar), 2, 0);
    grid->addWidget(edtKomentar, 2, 1);
    grid->addWidget(BuddyLabel("Адрес:", edtAdress), 2, 2);
    grid->addWidget(edtAdress, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return pnl1;
}

QWidget* TPriborPanel::NewThermal() {
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    // Five rows of triples by four columns, the first holding the labels.
    grdAddNapr =
        Named(new QTableWidget(int(std::size(kCorrectionLabels)), int(std::size(kCorrectionHeaders))),
              "grdAddNapr");
    QStringList headers;
    for (const char* header : kCorrectionHeaders)
        headers << Q(header);
    grdAddNapr->setHorizontalHeaderLabels(headers);
    grdAddNapr->verticalHeader()->hide();
    grdAddNapr->verticalHeader()->setDefaultSectionSize(grdAddNapr->fontMetrics().height() + 6);
    grdAddNapr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdAddNapr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int row = 0; row < grdAddNapr->rowCount(); ++row) {
        auto* label = new QTableWidgetItem(Q(kCorrectionLabels[row]));
        // Enabled only: the label cells can be neither edited nor selected.
        label->setFlags(Qt::ItemIsEnabled);
        grdAddNapr->setItem(row, 0, label);
        for (int column = 1; column < grdAddNapr->columnCount(); ++column)
            grdAddNapr->setItem(row, column, new QTableWidgetItem);
    }
    grdAddNapr->resizeColumnToContents(0);
    // The fixed size is the exact sum of columns, header and rows plus the frame, so the grid
    // never needs its hidden scroll bars.
    int width = 2 * grdAddNapr->frameWidth() + grdAddNapr->columnWidth(0);
    for (int column = 1; column < grdAddNapr->columnCount(); ++column) {
        grdAddNapr->setColumnWidth(column,
                                   grdAddNapr->fontMetrics().horizontalAdvance(QStringLiteral("00000,0000")));
        width += grdAddNapr->columnWidth(column);
    }
    grdAddNapr->setFixedSize(
        width, 2 * grdAddNapr->frameWidth() + grdAddNapr->horizontalHeader()->sizeHint().height() +
                   grdAddNapr->rowCount() * grdAddNapr->verticalHeader()->defaultSectionSize());
    layout->addWidget(grdAddNapr, 0, Qt::AlignTop);

    // Whole numbers on the left, installation factors on the right.
    auto* boxes = new QGridLayout;
    AddBoxes(boxes, 0, 2, kThermalBoxes, {&spnA, &spnBeta1, &spndTnu, &spnBeta2, &spnG, &spnBeta3});
    // The stretch goes to the line under the three lines of boxes, keeping them at the top.
    boxes->setRowStretch(int(std::size(kThermalBoxes)) / 2, 1);
    layout->addLayout(boxes);
    layout->addStretch(1);
    return content;
}

QWidget* TPriborPanel::NewHydraulic() {
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* left = new QGridLayout;
    pbxHidroGrupp = Named(new TDropDownList, "pbxHidroGrupp");
    for (int grup = 0; grup < int(std::size(kHidroGroups)); ++grup)
        pbxHidroGrupp->addItem(QIcon(HidroGrupPixmap(grup)), Q(kHidroGroups[grup]));
    // Starts with no group; the bound type sets it later.
    pbxHidroGrupp->SetItemIndex(-1);
    // The group's long texts take the whole line, so the boxes below stay narrow.
    auto* grup = new QHBoxLayout;
    grup->addWidget(BuddyLabel("Группа:", pbxHidroGrupp));
    grup->addWidget(pbxHidroGrupp, 1);
    left->addLayout(grup, 0, 0, 1, 2);
    chk1SekPrib = Named(new QCheckBox(Q("Представленны данные одной секции прибора")), "chk1SekPrib");
    left->addWidget(chk1SekPrib, 1, 0, 1, 2);
    pbxMaterGreushElem = Named(new TDropDownList, "pbxMaterGreushElem");
    pbxMaterGreushElem->SetItems(ToStrings(kMaterials));
    pbxMaterGreushElem->SetItemIndex(0);
    left->addWidget(BuddyLabel("Материал греющего элемента", pbxMaterGreushElem), 2, 0);
    left->addWidget(pbxMaterGreushElem, 2, 1, Qt::AlignRight);

    // The two panels share one place: only the one that fits the group shows.
    cpnlNoSekc = NewBoxPanel("cpnlNoSekc", kNoSekcBoxes,
                             {&spnDyGreushElem, &spnChisloHodov, &spnChisloRiadov, &spnChisloOtvodov});
    cpnlSekc = NewBoxPanel("cpnlSekc", kSekcBoxes, {&spnKMSDy_14, &spnKMSsek13_19, &spnKMSsek20});
    // Switching panels must not shift the valve group beside them.
    const int width = std::max(cpnlNoSekc->sizeHint().width(), cpnlSekc->sizeHint().width());
    cpnlNoSekc->setMinimumWidth(width);
    cpnlSekc->setMinimumWidth(width);
    left->addWidget(cpnlSekc, 3, 0, 1, 2);
    left->addWidget(cpnlNoSekc, 4, 0, 1, 2);
    AddBoxes(left, 5, 1, std::span(&kDyPatrubka, 1), {&spnDyPatrubka});
    left->setRowStretch(6, 1);
    left->setColumnStretch(0, 1);
    layout->addLayout(left);
    layout->addWidget(NewThermostat(), 1, Qt::AlignTop);
    return content;
}

QWidget* TPriborPanel::NewThermostat() {
    auto* box = Named(new QGroupBox(Q("Термостат")), "GroupBox1");
    auto* layout = new QVBoxLayout(box);
    pbxPostList = Named(new TDropDownList, "pbxPostList");
    cbbTipTerm1Tr = Named(new TDropDownList, "cbbTipTerm1Tr");
    cbbTipTerm2Tr = Named(new TDropDownList, "cbbTipTerm2Tr");
    // Valve texts can be long: the lists take the group's width, not their longest text's.
    for (TDropDownList* list : {pbxPostList, cbbTipTerm1Tr, cbbTipTerm2Tr})
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(BuddyLabel("Поставщик: ", pbxPostList));
    layout->addWidget(pbxPostList);
    layout->addWidget(BuddyLabel("Для однотрубного стояка", cbbTipTerm1Tr));
    layout->addWidget(cbbTipTerm1Tr);
    layout->addWidget(BuddyLabel("Для двухтрубного стояка", cbbTipTerm2Tr));
    layout->addWidget(cbbTipTerm2Tr);
    return box;
}

QWidget* TPriborPanel::NewSizeRows() {
    auto* rectangle = Named(new QWidget, "Rectangle1");
    auto* layout = new QHBoxLayout(rectangle);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QVBoxLayout;
    btnAddPribStr = Named(new QToolButton, "btnAddPribStr");
    btnAddPribStr->setIcon(SignIcon(true, palette()));
    btnAddPribStr->setToolTip(Q("Добавить размер"));
    btnDelPribStr = Named(new QToolButton, "btnDelPribStr");
    btnDelPribStr->setIcon(SignIcon(false, palette()));
    btnDelPribStr->setToolTip(Q("Удалить размер"));
    for (QToolButton* button : {btnAddPribStr, btnDelPribStr}) {
        button->setAccessibleName(button->toolTip());
        button->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    adpPrborData = new TSizeGridModel(this);
    grdPriborData = Named(new QTableView, "grdPriborData");
    grdPriborData->setModel(adpPrborData);
    // The text delegate serves every column; the number columns get one shared number delegate
    // instead.
    grdPriborData->setItemDelegate(new TCatalogTextDelegate(grdPriborData));
    auto* numbers = new TNumberCellDelegate(grdPriborData);
    for (int column = 0; column < adpPrborData->columnCount(); ++column)
        if (TSizeGridModel::NumberColumn(column)) grdPriborData->setItemDelegateForColumn(column, numbers);
    grdPriborData->verticalHeader()->hide();
    grdPriborData->verticalHeader()->setDefaultSectionSize(grdPriborData->fontMetrics().height() + 6);
    grdPriborData->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPriborData->setSelectionMode(QAbstractItemView::SingleSelection);
    grdPriborData->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    // The default width holds a number of eight digits and a separator.
    grdPriborData->horizontalHeader()->setDefaultSectionSize(
        grdPriborData->fontMetrics().horizontalAdvance(QStringLiteral("00000,000")) + 12);
    grdPriborData->setMinimumHeight(grdPriborData->verticalHeader()->defaultSectionSize() * 4);
    layout->addWidget(grdPriborData, 1);
    // Starts with an empty grid that already has its column widths.
    ShowSizeRows(nullptr);
    return rectangle;
}

void TPriborPanel::SetTabOrder() {
    const QList<QWidget*> chain = {edtName,
                                   edtPostav,
                                   edtKomentar,
                                   edtAdress,
                                   Expander1->Header(),
                                   grdAddNapr,
                                   spnA,
                                   spnBeta1,
                                   spndTnu,
                                   spnBeta2,
                                   spnG,
                                   spnBeta3,
                                   Expander2->Header(),
                                   pbxHidroGrupp,
                                   chk1SekPrib,
                                   pbxMaterGreushElem,
                                   spnKMSDy_14,
                                   spnKMSsek13_19,
                                   spnKMSsek20,
                                   spnDyGreushElem,
                                   spnChisloHodov,
                                   spnChisloRiadov,
                                   spnChisloOtvodov,
                                   spnDyPatrubka,
                                   pbxPostList,
                                   cbbTipTerm1Tr,
                                   cbbTipTerm2Tr,
                                   btnAddPribStr,
                                   btnDelPribStr,
                                   grdPriborData};
    // Each widget is linked to the next, giving the order of the list.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void TPriborPanel::CreateBindings() {
    // Controls are looked up by object name; load bindings run in table order.
    for (const BindingRow& row : kBindings)
        bndLoad.AddBinding(findChild<QObject*>(QLatin1String(row.control)), row.show, row.property,
                           BindDirection::SourceToControl, bnlLoad);
    // Save bindings follow kSaveOrder, so the hydraulic group is written right after the four
    // texts and before the numbers.
    for (int index : kSaveOrder) {
        const BindingRow& row = kBindings[index];
        bndSave.AddBinding(findChild<QObject*>(QLatin1String(row.control)), row.save, row.property,
                           BindDirection::ControlToSource, bnlSave);
    }
}

bool TPriborPanel::AddCopyBinding(QObject* aControl, BindScope<TPriborClass>& aScope,
                                  BindingsList& aList) const {
    // The name is left out of copies, since it belongs to the selected type only.
    if (!aControl || aControl == edtName) return false;
    for (const BindingRow& row : kBindings)
        if (aControl->objectName() == QLatin1String(row.control) &&
            findChild<QObject*>(QLatin1String(row.control)) == aControl) {
            aScope.AddBinding(aControl, row.save, row.property, BindDirection::ControlToSource, aList);
            return true;
        }
    return false;
}

void TPriborPanel::ResetForReload() {
    // Cleared first, so controls changed during the reset write nothing back.
    DoNotify = nullptr;
    ShowSizeRows(nullptr);
    FWindow.txtStatus3->clear();
    FSelectList.Clear();
    fCheckedPostav.clear();
    pbxHidroGrupp->SetItemIndex(-1);
    // The reload may follow a deletion: neither scope may keep a type that is gone. Without an
    // object the scopes run nothing, so the controls keep their values.
    bndLoad.SetObject(nullptr);
    bndSave.SetObject(nullptr);
}

void TPriborPanel::ShowSizeRows(TPriborClass* aPriborClass) {
    adpPrborData->SetPriborClass(aPriborClass);
    if (aPriborClass) ShowTipLine(*aPriborClass);
    // A rebound grid starts from default widths; no header may be cut.
    const QHeaderView* header = grdPriborData->horizontalHeader();
    for (int column = 0; column < adpPrborData->columnCount(); ++column) {
        const int width = TSizeGridModel::ColumnWidth(column);
        // A ColumnWidth of 0 means the default width; the header's own hint wins if wider, e.g.
        // default 80 and hint 95 give 95.
        grdPriborData->setColumnWidth(
            column, std::max(width ? width : header->defaultSectionSize(), header->sectionSizeHint(column)));
    }
}

TPriborClass* TPriborPanel::SelectedPriborClass() const {
    return TfrmPriborLibEdit::ItemPriborClass(FWindow.tvPribopLib->currentItem());
}

void TPriborPanel::tvPribopLibChange(QTreeWidgetItem* aCurrent) {
    // A null current item, as when the tree is emptied, changes nothing.
    if (!aCurrent) return;
    if (TPriborClass* priborClass = TfrmPriborLibEdit::ItemPriborClass(aCurrent)) {
        ShowPriborClass(*priborClass);
        return;
    }
    // A supplier item: the panel fades and the lists are emptied, but the scopes keep their type.
    FWindow.FadeOut();
    pbxHidroGrupp->SetItemIndex(-1);
    cbbTipTerm1Tr->SetItemIndex(-1);
    cbbTipTerm2Tr->SetItemIndex(-1);
    txtTip->setText(Q("НЕТ ВЫБРАННОГО ТИПА"));
}

void TPriborPanel::ShowPriborClass(TPriborClass& aPriborClass) {
    FWindow.FadeIn();
    // Off while bndLoad fills the controls, so their change signals write nothing back; back on
    // only after every control is filled.
    DoNotify = nullptr;
    bndLoad.SetObject(&aPriborClass);
    // Long texts show from their start.
    for (QLineEdit* edit : {edtName, edtPostav, edtKomentar, edtAdress})
        edit->setCursorPosition(0);
    ShowSizeRows(&aPriborClass);
    ShowCorrections(aPriborClass);
    ShowSekcPanels(aPriborClass.Grup());
    DoNotify = [this](QObject* aControl) { PriborClassChanged(aControl); };
}

void TPriborPanel::ShowTipLine(const TPriborClass& aPriborClass) {
    txtTip->setText(Q("Тип прибора %1 всего приборов - %2, добавлен %3, изменён %4")
                        .arg(aPriborClass.Tip())
                        .arg(aPriborClass.Items().size())
                        .arg(DateText(aPriborClass.DateCreate), DateText(aPriborClass.DateEditing)));
}

void TPriborPanel::ShowSekcPanels(int aGrup) {
    // Groups 0 and 1, and no group (-1), show cpnlSekc; groups from 2 on show cpnlNoSekc.
    cpnlNoSekc->setVisible(aGrup > 1);
    cpnlSekc->setVisible(aGrup < 2);
}

void TPriborPanel::edtNameChange(QObject* aControl) {
    if (!DoNotify) return;
    if (aControl == edtName) {
        // The name goes into the selected type only, and is no edit worth a date.
        if (TPriborClass* priborClass = SelectedPriborClass()) {
            // The name bypasses DoNotify: no checked types and no editing date.
            bndSave.SetObject(priborClass);
            bnlSave.Notify(edtName);
        }
        return;
    }
    DoNotify(aControl);
}

void TPriborPanel::PriborClassChanged(QObject* aControl) {
    TPriborClass* priborClass = SelectedPriborClass();
    if (!priborClass) return;
    // With types checked, the edit goes to them through FSelectList; a selected type among them is
    // left to that.
    if (!FSelectList.IsEmpty()) FSelectList.Editing(aControl);
    if (FSelectList.Contains(priborClass)) return;
    // The whole panel goes into the selected type, then the changed value once more.
    bndSave.SetObject(priborClass);
    bnlSave.Notify(aControl);
    // The editing date is stamped only on this path.
    priborClass->DateEditing = platform::Today();
}

void TPriborPanel::pbxHidroGruppChange() {
    if (!DoNotify) return;
    DoNotify(pbxHidroGrupp);
    // The panels follow the group as written into the type by the save binding.
    if (TPriborClass* priborClass = SelectedPriborClass()) ShowSekcPanels(priborClass->Grup());
}

void TPriborPanel::pbxPostListChange() {
    // No maker (-1) is 255 as 8 bits, a maker without valves.
    PodRuList.SetPostavka(std::uint8_t(pbxPostList->ItemIndex()));
    // tipSystem 0 fills the single-pipe list, 1 the two-pipe list, per their captions.
    PodRuList.SettipPrib(99);
    PodRuList.SettipSystem(0);
    cbbTipTerm1Tr->SetItems(ToStrings(PodRuList.Items()));
    PodRuList.SettipSystem(1);
    cbbTipTerm2Tr->SetItems(ToStrings(PodRuList.Items()));
    // Notified after both lists are refilled.
    if (DoNotify) DoNotify(pbxPostList);
}

void TPriborPanel::FillThermostatMakers() {
    pbxPostList->SetItems(ToStrings(kThermostatMakers));
}

void TPriborPanel::ShowCorrections(const TPriborClass& aPriborClass) {
    for (int row = 0; row < grdAddNapr->rowCount(); ++row) {
        grdAddNapr->item(row, 0)->setText(Q(kCorrectionLabels[row]));
        for (int column = 1; column < grdAddNapr->columnCount(); ++column) {
            const double value = Coefficient(aPriborClass, row, column);
            ShowCellNumber(*grdAddNapr->item(row, column), value,
                           FromAscii(platform::FormatFloat("0.####", value)));
        }
    }
}

void TPriborPanel::ApplyCorrectionCell(TPriborClass& aPriborClass, int aRow, int aColumn) {
    // Rows 0 to 4 and columns 1 to 3 only, matching kTriples and kSchemes.
    if (aRow < 0 || aRow >= int(std::size(kTriples)) || aColumn < 1 || aColumn > int(std::size(kSchemes)))
        return;
    const QTableWidgetItem& cell = *grdAddNapr->item(aRow, aColumn);
    double value = 0;
    // The kept exact value first, then the typed text; text that is no number writes 0, e.g.
    // "abc".
    if (const std::optional<double> kept = KeptCellNumber(cell))
        value = *kept;
    else if (!TryTypedNumber(cell.text(), value))
        value = 0;
    Coefficient(aPriborClass, aRow, aColumn) = value;
}

void TPriborPanel::grdAddNaprEditingDone(int aColumn, int aRow) {
    TPriborClass* priborClass = SelectedPriborClass();
    // A selected type that is also checked gets the value once, through the loop.
    if (priborClass && !FSelectList.Contains(priborClass)) ApplyCorrectionCell(*priborClass, aRow, aColumn);
    for (TPriborClass* checked : FSelectList)
        ApplyCorrectionCell(*checked, aRow, aColumn);
}

void TPriborPanel::btnAddPribStrClick() {
    TPriborClass* priborClass = SelectedPriborClass();
    if (!priborClass) return;
    // The new size row is named in code page 1251 like all catalog texts, then shown and selected
    // as the last row.
    priborClass->Add(true)->SetName(platform::Utf8ToCp1251("Новый"));
    FWindow.ShowSizeRows();
    SelectSizeRow(adpPrborData->rowCount() - 1);
}

void TPriborPanel::btnDelPribStrClick() {
    TPriborClass* priborClass = SelectedPriborClass();
    // The grid must show this type, so that its rows are this type's items.
    if (!priborClass || priborClass->Items().empty() || adpPrborData->PriborClass() != priborClass) return;
    const QModelIndexList selected = grdPriborData->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    const int row = selected.first().row();
    if (std::size_t(row) >= priborClass->Items().size()) return;
    priborClass->Del(priborClass->Items()[std::size_t(row)].get());
    FWindow.ShowSizeRows();
    // The row that moved up takes the selection, unless the last row was deleted.
    if (row < adpPrborData->rowCount()) SelectSizeRow(row);
}

void TPriborPanel::SelectSizeRow(int aRow) {
    grdPriborData->selectRow(aRow);
    grdPriborData->scrollTo(adpPrborData->index(aRow, 0));
}

void TPriborPanel::TreeItemChanged(QTreeWidgetItem* aItem) {
    // Set during a cascade: the children's own itemChanged calls are ignored, as SyncItemCheck
    // handles them.
    if (fSyncingChecks) return;
    const bool checked = aItem->checkState(0) == Qt::Checked;
    if (TPriborClass* priborClass = TfrmPriborLibEdit::ItemPriborClass(aItem)) {
        // The list follows the type items' check boxes, so a difference is a changed box.
        if (checked != FSelectList.Contains(priborClass)) TypeItemCheckChange(aItem);
    } else if (TfrmPriborLibEdit::ItemPostav(aItem)) {
        // An itemChanged that leaves the check as recorded, such as a text change, is ignored.
        if (checked == fCheckedPostav.contains(aItem)) return;
        if (checked)
            fCheckedPostav.insert(aItem);
        else
            fCheckedPostav.erase(aItem);
        tvPribopLibChangeCheck(aItem);
    }
}

void TPriborPanel::tvPribopLibChangeCheck(QTreeWidgetItem* aItem) {
    QTreeWidget* tree = FWindow.tvPribopLib;
    // The flag is restored on leaving the scope; updates are off so the tree repaints once.
    const QScopedValueRollback syncing(fSyncingChecks, true);
    tree->setUpdatesEnabled(false);
    const Qt::CheckState state = aItem->checkState(0);
    // Direct children only: the type items of one supplier.
    for (int i = 0; i < aItem->childCount(); ++i) {
        QTreeWidgetItem* child = aItem->child(i);
        child->setCheckState(0, state);
        SyncItemCheck(child);
    }
    tree->setUpdatesEnabled(true);
}

void TPriborPanel::SyncItemCheck(QTreeWidgetItem* aItem) {
    if (TPriborClass* priborClass = TfrmPriborLibEdit::ItemPriborClass(aItem)) {
        if (aItem->checkState(0) == Qt::Checked)
            FSelectList.Add(priborClass);
        else
            FSelectList.Remove(priborClass);
    }
    // The empty prefix shows a bare count during a cascade; a single box's change then adds its
    // prefix.
    ShowSelectCount(QString());
}

void TPriborPanel::TypeItemCheckChange(QTreeWidgetItem* aItem) {
    SyncItemCheck(aItem);
    ShowSelectCount(Q("Выбрано - "));
}

void TPriborPanel::ShowSelectCount(const QString& aPrefix) {
    FWindow.txtStatus3->setText(aPrefix + QString::number(FSelectList.Count()));
}

} // namespace editor
