// The size-table editor "Редактор" of one device type: a table of texts over the type's size rows,
// applied back to the type on request, filled from pasted lines or from the radiator template.
#include "editor/gui/frmedit.h"
#include "editor/gui/qttext.h"

#include "editor/gui/binding.h"
#include "editor/gui/numberbox.h"
#include "editor/gui/typing.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/numformat.h"
#include "platform/specialfolders.h"
#include "platform/text.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

namespace editor {

namespace fs = std::filesystem;
using catalog::PropertyKind;
using catalog::PropertyValue;
using catalog::TPriborStr;

namespace {

// A column of the size table: its caption, the row property it shows (none for the row number)
// and the pattern of a number.
struct SizeColumn {
    const char* caption;
    std::string_view property;
    std::string_view pattern;
};

constexpr SizeColumn kSizeColumns[] = {
    {"№", {}, {}},
    {"Наименование", "Name", {}},
    {"Qну, Вт", "Kwt", "0.####"},
    {"Высота, мм", "Visota", "0"},
    {"Длина", "Dlina", "0"},
    {"Глубина, мм", "Glub", "0"},
    {"Масса, кг", "Mas", "0.#"},
    {"Объем, л", "Litr", "0.##"},
};
constexpr int kSizeColumnCount = int(std::size(kSizeColumns));
enum SizeColumnIndex {
    kNumberColumn,
    kNameColumn,
    kKwtColumn,
    kVisotaColumn,
    kDlinaColumn,
    kGlubColumn,
    kMasColumn,
    kLitrColumn
};

// The template's rows: the caption, which is also the key in the template file, and its default.
struct MaskaRow {
    const char* caption;
    const char* value;
};

constexpr MaskaRow kRadMaska[] = {
    {"Минимальное число секций", "3"},
    {"Максимальное число секций", "15"},
    {"Паспортный теплсъём с 1 секции, Ватт", "185"},
    {"Высота 1 секции, мм", "560"},
    {"Длина 1 секции, мм", "80"},
    {"Глубина 1 секции, мм", "90"},
    {"Масса 1 секции, кг", "2.475"},
    {"Объём теплоносителя, литр", "0.23"},
    {"Марка радиатора", "РБС-500"},
};
enum MaskaIndex {
    kMinSekc,
    kMaxSekc,
    kSekcKwt,
    kSekcVisota,
    kSekcDlina,
    kSekcGlub,
    kSekcMas,
    kSekcLitr,
    kMarka
};
constexpr int kMaskaValueColumn = 2;
constexpr std::string_view kMaskaSection = "Rad_Maska";

// Beyond this a radiator is no longer one device; it also bounds the rows one command makes.
constexpr long long kMaxSections = 255;

// The cell's item, made when the cell has none yet.
QTableWidgetItem* Cell(QTableWidget* aGrid, int aRow, int aColumn) {
    QTableWidgetItem* item = aGrid->item(aRow, aColumn);
    if (!item) {
        item = new QTableWidgetItem;
        aGrid->setItem(aRow, aColumn, item);
    }
    return item;
}

void SetReadOnlyCell(QTableWidget* aGrid, int aRow, int aColumn, const QString& aText) {
    QTableWidgetItem* item = Cell(aGrid, aRow, aColumn);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setText(aText);
}

// A text put into a cell by a command: a fresh item, so that it stands for itself and not for a
// number the cell showed before.
void SetCellText(QTableWidget* aGrid, int aRow, int aColumn, const QString& aText) {
    aGrid->setItem(aRow, aColumn, new QTableWidgetItem(aText));
}

QString CellText(const QTableWidget* aGrid, int aRow, int aColumn) {
    const QTableWidgetItem* item = aGrid->item(aRow, aColumn);
    return item ? item->text() : QString();
}

// Without leading and trailing blanks and control characters.
QString Trimmed(const QString& aText) {
    const std::string utf8 = aText.toStdString();
    const std::string_view trimmed = platform::TrimBlanks(utf8);
    return QString::fromUtf8(trimmed.data(), qsizetype(trimmed.size()));
}

QString FromNumber(std::string_view aPattern, double aValue) {
    return QString::fromStdString(platform::FormatFloat(aPattern, aValue));
}

// A whole number, raising the conversion error for anything else.
long long ToWhole(const QString& aText) {
    const std::string text = Trimmed(aText).toStdString();
    long long value = 0;
    if (!platform::TryStrToInt(text, value))
        throw platform::ConvertError("'" + text + "' is not a valid integer value");
    return value;
}

// The text with its first decimal point or comma turned into the separator in force, so that a
// pasted number shows as the table's own numbers do.
QString WithSeparatorInForce(QString aText) {
    const auto point =
        std::find_if(aText.begin(), aText.end(), [](QChar ch) { return ch == u'.' || ch == u','; });
    if (point != aText.end()) *point = QChar::fromLatin1(platform::DecimalSeparator());
    return aText;
}

// A decimal number, raising the conversion error, which names the text as typed, for anything else.
double ToNumber(const QString& aText) {
    double value = 0;
    return TryTypedNumber(aText, value) ? value : platform::StrToFloat(Trimmed(aText).toStdString());
}

// A decimal number, 0 for an empty cell or one that holds no number.
double ToNumberOrZero(const QString& aText) {
    double value = 0;
    return TryTypedNumber(aText, value) ? value : 0;
}

// The widest text a pattern gives a number of five whole digits, such as "00000,0000" for "0.####".
QString WidestNumber(std::string_view aPattern) {
    const std::size_t point = aPattern.find('.');
    const std::size_t decimals = point == std::string_view::npos ? 0 : aPattern.size() - point - 1;
    QString text = QStringLiteral("00000");
    if (decimals) text += QChar::fromLatin1(platform::DecimalSeparator()) + QString(qsizetype(decimals), u'0');
    return text;
}

QString PathText(const fs::path& aPath) {
    const std::u8string text = aPath.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()), qsizetype(text.size()));
}

void ShowMessage(const QString& aText) {
    platform::CurrentDialogs().ShowMessage(aText.toStdString());
}

// A grid of texts under the given column captions, without row headers.
QTableWidget* NewGrid(const QStringList& aCaptions, int aRows) {
    auto* grid = new QTableWidget(aRows, int(aCaptions.size()));
    grid->setHorizontalHeaderLabels(aCaptions);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->setTabKeyNavigation(false); // Tab leaves the grid, as it does every other control
    return grid;
}

// A column's width: its caption whole, and room for the widest text it is meant to hold.
int ColumnWidth(const QTableWidget* aGrid, int aColumn, const QString& aWidest) {
    const QFontMetrics metrics = aGrid->fontMetrics();
    const QString caption = aGrid->horizontalHeaderItem(aColumn)->text();
    return std::max(metrics.horizontalAdvance(caption) + 24, metrics.horizontalAdvance(aWidest) + 12);
}

} // namespace

TfrmEdit* ShowPriborClassEditor(catalog::TPriborClass* aPriborClass, QWidget* aOwner,
                                std::function<void()> aCallback) {
    auto* form = new TfrmEdit(aPriborClass, aOwner, std::move(aCallback));
    form->show();
    return form;
}

TfrmEdit::TfrmEdit(catalog::TPriborClass* aPriborClass, QWidget* aOwner, std::function<void()> aCallback)
    : QWidget(aOwner, Qt::Window) {
    // A closed editor is never shown again: it goes at once rather than with its owner.
    setAttribute(Qt::WA_DeleteOnClose);
    FormCreate();
    FPriborClass = aPriborClass;
    LoadTachData();
    DoUpdate = std::move(aCallback);
}

void TfrmEdit::FormCreate() {
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(Q("Редактор"));
    resize(1000, 660);

    // The size table across the whole width, so that all its columns show at once; the pasting
    // box and the template below it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewSizeTable(), 1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(NewMemo());
    lower->addWidget(NewTemplateTabs(), 1);
    layout->addLayout(lower);
    layout->addWidget(NewButtons());

    for (int row = 0; row < int(std::size(kRadMaska)); ++row) {
        SetReadOnlyCell(StringSekcia, row, 0, QString::number(row + 1));
        SetReadOnlyCell(StringSekcia, row, 1, Q(kRadMaska[row].caption));
    }
    FRadMaskaFileName = RadMaskaFileName();
    LoadRadMaska(FRadMaskaFileName);
}

QWidget* TfrmEdit::NewSizeTable() {
    QStringList captions;
    for (const SizeColumn& column : kSizeColumns)
        captions << Q(column.caption);
    QTableWidget* grid = grdPriborTachData = Named(NewGrid(captions, 1), "grdPriborTachData");
    grid->setItemDelegateForColumn(kNameColumn, new TCatalogTextDelegate(grid));
    auto* numbers = new TNumberCellDelegate(grid);
    // Room for five whole digits with every decimal the column shows; the name takes what is
    // left, at least enough for a name such as "РБС-500-15-2,775".
    QHeaderView* header = grid->horizontalHeader();
    header->resizeSection(kNumberColumn, ColumnWidth(grid, kNumberColumn, QStringLiteral("0000")));
    for (int column = kKwtColumn; column < kSizeColumnCount; ++column) {
        grid->setItemDelegateForColumn(column, numbers);
        header->resizeSection(column, ColumnWidth(grid, column, WidestNumber(kSizeColumns[column].pattern)));
    }
    header->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    int width = ColumnWidth(grid, kNameColumn, Q("РБС-500-15-2,775 ММ"));
    for (int column = 0; column < kSizeColumnCount; ++column)
        width += column == kNameColumn ? 0 : header->sectionSize(column);
    grid->setMinimumWidth(width + grid->verticalScrollBar()->sizeHint().width() + 2 * grid->frameWidth());
    SetReadOnlyCell(grid, 0, kNumberColumn, QStringLiteral("1"));
    return grid;
}

QWidget* TfrmEdit::NewMemo() {
    Memo1 = Named(new QPlainTextEdit, "Memo1");
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedWidth(Memo1->fontMetrics().horizontalAdvance(Q("РБС-500-15-2,775 ММ")) + 24);

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    mniRadiator = Named(PopupMenu1->addAction(Q("Создать радиатор из секций")), "mniRadiator");
    MenuItem1 = Named(PopupMenu1->addAction(Q("Перенос  столбц")), "MenuItem1");
    connect(mniRadiator, &QAction::triggered, this,
            [this] { RunCommand(*this, [this] { mniRadiatorClick(); }); });
    connect(MenuItem1, &QAction::triggered, this, [this] { RunCommand(*this, [this] { mniSTolbClick(); }); });
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPos) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(aPos)); });
    return Memo1;
}

QWidget* TfrmEdit::NewTemplateTabs() {
    tbc_Zagotovka = Named(new QTabWidget, "tbc_Zagotovka");
    for (const char* tab : {"Радиатор Секц", "Регистр", "Неиспольз"}) {
        QTableWidget* grid = NewMaskaGrid();
        if (!StringSekcia) {
            StringSekcia = Named(grid, "StringSekcia");
            // The brand becomes the start of every generated name.
            grid->setItemDelegateForColumn(kMaskaValueColumn, new TCatalogTextDelegate(grid));
        }
        tbc_Zagotovka->addTab(grid, Q(tab));
    }
    return tbc_Zagotovka;
}

QTableWidget* TfrmEdit::NewMaskaGrid() {
    const int rows = int(std::size(kRadMaska));
    QTableWidget* grid = NewGrid({Q("№"), Q("Наименование"), Q("Значение")}, rows);
    // Every caption whole, the values in what is left, all nine rows in view.
    QString widestCaption;
    for (const MaskaRow& row : kRadMaska)
        if (Q(row.caption).size() > widestCaption.size()) widestCaption = Q(row.caption);
    QHeaderView* header = grid->horizontalHeader();
    header->resizeSection(0, ColumnWidth(grid, 0, QStringLiteral("00")));
    header->resizeSection(1, ColumnWidth(grid, 1, widestCaption));
    header->setStretchLastSection(true);
    const int frame = 2 * grid->frameWidth();
    grid->setMinimumSize(
        header->sectionSize(0) + header->sectionSize(1) + ColumnWidth(grid, 2, Q("РБС-500-000")) + frame,
        header->sizeHint().height() + rows * grid->verticalHeader()->defaultSectionSize() + frame + 2);
    return grid;
}

QWidget* TfrmEdit::NewButtons() {
    Panel1 = Named(new QWidget, "Panel1");
    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // Alt and the underlined letter press a button.
    btnOk = Named(new QPushButton(Q("&Применить")), "btnOk");
    btnReLoad = Named(new QPushButton(Q("&Восстановить")), "btnReLoad");
    btnClose = Named(new QPushButton(Q("&Закрыть")), "btnClose");
    for (QPushButton* button : {btnOk, btnReLoad, btnClose})
        layout->addWidget(button);
    const auto command = [this](QPushButton* aButton, void (TfrmEdit::*aClick)()) {
        connect(aButton, &QPushButton::clicked, this,
                [this, aClick] { RunCommand(*this, [&] { (this->*aClick)(); }); });
    };
    command(btnOk, &TfrmEdit::btnOkClick);
    command(btnReLoad, &TfrmEdit::btnReLoadClick);
    command(btnClose, &TfrmEdit::btnCloseClick);
    return Panel1;
}

fs::path TfrmEdit::RadMaskaFileName() {
    const fs::path appData = platform::GetSpecialFolder(platform::SpecialFolder::AppData);
    if (appData.empty()) return {};
    return appData / "Ravindo" / "Velta" / "ravindo_pribor_add.ini";
}

void TfrmEdit::Detach() {
    FPriborClass = nullptr;
    DoUpdate = nullptr;
    close();
}

void TfrmEdit::LoadTachData() {
    if (!FPriborClass) return;
    fSekcShown = FPriborClass->SekcPribor();
    const auto& properties = TPriborStr::Properties();
    const catalog::TPriborStrList& rows = FPriborClass->Items();
    grdPriborTachData->setRowCount(0);
    grdPriborTachData->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        SetReadOnlyCell(grdPriborTachData, row, kNumberColumn, QString::number(row + 1));
        for (int column = 1; column < kSizeColumnCount; ++column) {
            const SizeColumn& c = kSizeColumns[column];
            const PropertyValue value = properties.Find(c.property)->get(*rows[row]);
            if (c.pattern.empty()) {
                SetCellText(grdPriborTachData, row, column, ToControlValue(value).toString());
            } else {
                const double number = std::get<double>(value);
                ShowCellNumber(
                    *Cell(grdPriborTachData, row, column), number,
                    FromNumber(c.pattern, column == kKwtColumn && !fSekcShown ? number * 1000 : number));
            }
        }
    }
}

void TfrmEdit::ApplyTachData() {
    if (!FPriborClass) return;
    const auto& properties = TPriborStr::Properties();
    catalog::TPriborStrList rows;
    for (int row = 0; row < grdPriborTachData->rowCount(); ++row) {
        // A fresh row of the type: its flags as a new row has them, its Tip the type's, so that a
        // file keeps it with its type and a sectional type's outputs in watts.
        auto priborStr = std::make_unique<TPriborStr>();
        priborStr->SetTip(FPriborClass->Tip());
        for (int column = 1; column < kSizeColumnCount; ++column) {
            const SizeColumn& c = kSizeColumns[column];
            const auto* property = properties.Find(c.property);
            const QTableWidgetItem* item = grdPriborTachData->item(row, column);
            const QString text = item ? item->text() : QString();
            if (property->kind == PropertyKind::Text) {
                property->set(*priborStr, FromControlValue(text, ControlSide::Text, property->kind));
            } else if (const std::optional<double> kept = item ? KeptCellNumber(*item) : std::nullopt) {
                property->set(*priborStr, *kept);
            } else {
                // Outputs are read in the unit the table showed them in.
                const double number = ToNumberOrZero(text);
                property->set(*priborStr, column == kKwtColumn && !fSekcShown ? number / 1000 : number);
            }
        }
        rows.push_back(std::move(priborStr));
    }
    // The old rows are released here: the callback re-binds every view of them.
    FPriborClass->Items() = std::move(rows);
}

void TfrmEdit::LoadRadMaska(const fs::path& aFileName) {
    // Without a file the values stay empty: the defaults stand in only for keys a file lacks.
    if (aFileName.empty() || !platform::FindFile(aFileName).exists) return;
    const platform::IniFile ini(aFileName);
    for (int row = 0; row < int(std::size(kRadMaska)); ++row) {
        const std::string value =
            ini.ReadString(kMaskaSection, platform::Utf8ToCp1251(kRadMaska[row].caption),
                           platform::Utf8ToCp1251(kRadMaska[row].value));
        Cell(StringSekcia, row, kMaskaValueColumn)->setText(ToControlValue(value).toString());
    }
}

void TfrmEdit::SaveRadMaska(const fs::path& aFileName) {
    platform::IniFile ini(aFileName);
    for (int row = 0; row < int(std::size(kRadMaska)); ++row) {
        const PropertyValue value = FromControlValue(CellText(StringSekcia, row, kMaskaValueColumn),
                                                     ControlSide::Text, PropertyKind::Text);
        ini.WriteString(kMaskaSection, platform::Utf8ToCp1251(kRadMaska[row].caption),
                        std::get<std::string>(value));
    }
    ini.UpdateFile();
}

void TfrmEdit::closeEvent(QCloseEvent* aEvent) {
    // The template typed into its grid is stored too.
    if (!TakeTyping(*this)) {
        aEvent->ignore();
        return;
    }
    // The template is stored on every close; when it cannot be, the user is told and the window
    // closes all the same, so that it can always be closed.
    std::error_code ec;
    const fs::path folder = FRadMaskaFileName.parent_path();
    if (!FRadMaskaFileName.empty()) fs::create_directories(folder, ec);
    if (FRadMaskaFileName.empty() || !fs::is_directory(folder, ec)) {
        ShowMessage(Q("Не удалось сохранить файл: ") + PathText(FRadMaskaFileName));
    } else {
        try {
            SaveRadMaska(FRadMaskaFileName);
        } catch (const platform::FileError& error) {
            platform::CurrentDialogs().ShowMessage(error.what());
        }
    }
    aEvent->accept();
}

void TfrmEdit::btnOkClick() {
    ApplyTachData();
    // A closed owner has released what its callback works on.
    const QWidget* owner = parentWidget();
    const std::function<void()> callback = DoUpdate;
    close();
    if (callback && (!owner || owner->isVisible())) callback();
}

void TfrmEdit::btnReLoadClick() {
    LoadTachData();
}

void TfrmEdit::btnCloseClick() {
    close();
}

void TfrmEdit::mniRadiatorClick() {
    auto value = [this](MaskaIndex aRow) { return CellText(StringSekcia, aRow, kMaskaValueColumn); };
    const long long last = ToWhole(value(kMaxSekc));
    const long long first = ToWhole(value(kMinSekc));
    if (first < 1 || last < first || last > kMaxSections) {
        ShowMessage(Q("Число секций: от 1 до %1, и максимальное не меньше минимального.").arg(kMaxSections));
        return;
    }
    // Every number is read before the table changes, so that a wrong one leaves it as it was.
    const double kwt = ToNumber(value(kSekcKwt));
    const double dlina = ToNumber(value(kSekcDlina));
    const double mas = ToNumber(value(kSekcMas));
    const double litr = ToNumber(value(kSekcLitr));
    const QString visota = value(kSekcVisota);
    const QString glub = value(kSekcGlub);
    const QString marka = value(kMarka);

    QTableWidget* grid = grdPriborTachData;
    grid->setRowCount(int(last - first + 1));
    for (int row = 0; row < grid->rowCount(); ++row) {
        const double n = double(first + row);
        SetReadOnlyCell(grid, row, kNumberColumn, QString::number(row + 1));
        SetCellText(grid, row, kNameColumn,
                    marka + u'-' + QString::number(first + row) + u'-' + FromNumber("0.000", n * kwt / 1000));
        SetCellText(grid, row, kKwtColumn, FromNumber("0", n * kwt));
        SetCellText(grid, row, kVisotaColumn, visota);
        SetCellText(grid, row, kDlinaColumn, FromNumber("0", n * dlina + 1));
        SetCellText(grid, row, kGlubColumn, glub);
        SetCellText(grid, row, kMasColumn, FromNumber("0.##", n * mas));
        SetCellText(grid, row, kLitrColumn, FromNumber("0.##", n * litr));
    }
}

void TfrmEdit::mniSTolbClick() {
    const std::string answer = platform::CurrentDialogs().InputBox("О приборе", "№ Столбца", "1");
    const long long column = ToWhole(QString::fromStdString(answer));
    if (column < 1 || column >= kSizeColumnCount) {
        ShowMessage(Q("Указать бы графу таблицы. Отсчёт граф с 0."));
        return;
    }
    // Line i goes to row i, so that a column pasted from a table stays beside the others: a blank
    // line empties its cell, and blank lines at the end make no rows.
    QStringList lines = Memo1->toPlainText().split(u'\n');
    for (QString& line : lines)
        line = Trimmed(line);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QTableWidget* grid = grdPriborTachData;
    grid->setRowCount(int(lines.size()));
    for (int row = 0; row < grid->rowCount(); ++row) {
        SetReadOnlyCell(grid, row, kNumberColumn, QString::number(row + 1));
        // Numbers show with the separator in force; names keep their points and commas and lose, where
        // the user sees it, what the catalog cannot hold.
        SetCellText(grid, row, int(column),
                    column >= kKwtColumn ? WithSeparatorInForce(lines[row]) : CatalogCharacters(lines[row]));
    }
}

} // namespace editor
