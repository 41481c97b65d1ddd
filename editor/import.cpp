#include "editor/import.h"

#include "platform/ansipath.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/numformat.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

namespace editor {

namespace {

// A table's number, blanks around it allowed; anything else gives 0. Tables come from spreadsheets
// of any locale, so the comma and the point both separate the decimals, whichever is in force.
double Convert(std::string_view aText) {
    double value = 0;
    return platform::TryStrToFloat(platform::Trim1251(aText), value, ",.") ? value : 0;
}

bool IsZero(double aValue) {
    return std::abs(aValue) <= 1e-12;
}

// A fixed value of the mask replaces the column when it is set.
double FixedOrField(double aFixed, const TImportRow& aRow, int aColumn) {
    return IsZero(aFixed) ? Convert(Field(aRow, aColumn)) : aFixed;
}

// A type row. With names on lines of their own the size columns are empty (or are the name
// column), and a line without any field is no name of a type; otherwise any name starts a type.
bool IsTypeRow(const TMaska& aMaska, const TImportRow& aRow) {
    if (!aMaska.YesOtherCol()) return !Field(aRow, aMaska.NameTip()).empty();
    if (std::ranges::all_of(aRow, [](const std::string& aField) { return aField.empty(); })) return false;
    const auto emptyOrName = [&](int aColumn) {
        return aColumn == aMaska.NameTip() || Field(aRow, aColumn).empty();
    };
    return emptyOrName(aMaska.Kwt()) && emptyOrName(aMaska.NamePrib()) && emptyOrName(aMaska.Dlina());
}

// A size row has a heat output and a length of its own (the raw fields, whatever the fixed values
// hold) and a name.
bool IsSizeRow(const TMaska& aMaska, const TImportRow& aRow) {
    return Convert(Field(aRow, aMaska.Kwt())) > 0.01 && Convert(Field(aRow, aMaska.Dlina())) > 0.01 &&
           !Field(aRow, aMaska.NamePrib()).empty();
}

// The value written after aWord in the lower-cased comment: the one character after the word is
// skipped and the next three are read. Without the word the value stays.
double LookUpInKoment(const std::string& aKoment, const std::string& aWord, double aValue) {
    const std::string koment = platform::LowerCase1251(aKoment);
    const auto found = koment.find(aWord);
    if (found == std::string::npos) return aValue;
    const auto start = found + aWord.size() + 1;
    return start < koment.size() ? Convert(std::string_view(koment).substr(start, 3)) : 0;
}

const std::string& HeightWord() {
    static const std::string word = platform::Utf8ToCp1251("высота");
    return word;
}

const std::string& DepthWord() {
    static const std::string word = platform::Utf8ToCp1251("глубина");
    return word;
}

// Capital Er in 1251: sizes with a pass-through connection are named with it at the end.
constexpr char PassThroughMark = '\xCF';

// Hides the progress bar on every way out of an import.
class THideProgress {
public:
    explicit THideProgress(TImportProgress* aProgressBar) : fProgressBar(aProgressBar) {}
    ~THideProgress() {
        if (fProgressBar) fProgressBar->Hide();
    }
    THideProgress(const THideProgress&) = delete;
    THideProgress& operator=(const THideProgress&) = delete;

private:
    TImportProgress* fProgressBar;
};

} // namespace

// The numbers the catalog's NewNumberTip gives one after another while the import appends types,
// without a scan of the whole catalog for each: nothing else changes the catalog meanwhile.
class TImport::TTipNumbers {
public:
    explicit TTipNumbers(const catalog::TPriborClassList& aItems) {
        for (const auto& pribor : aItems)
            fTaken.insert(pribor->Tip());
    }

    std::int32_t Next() {
        while (fTaken.contains(fNext))
            ++fNext;
        return fNext++;
    }

private:
    std::unordered_set<std::int32_t> fTaken;
    std::int32_t fNext = 2;
};

TImport::TImport(catalog::TPriborLib* AData, TFormFactory aNewForm)
    : fData(AData), fNewForm(std::move(aNewForm)) {}

TImportResult TImport::ImportCSV(const std::string& aFileName, TImportProgress* aProgressBar) {
    const THideProgress hideProgress(aProgressBar);
    const std::unique_ptr<TImportForm> form = fNewForm();
    form->List = ReadImportTable(platform::AnsiToPath(aFileName));
    const std::filesystem::path maskFile = platform::AnsiToPath(aFileName + ".ini");
    form->Maska.LoadFromFile(maskFile);
    // The user's choices are kept however the dialog closed. The mask often lies in a folder the
    // user may not write, which takes nothing from the import: its error is only reported.
    const auto saveMask = [&]() -> std::string {
        try {
            form->Maska.SaveToFile(maskFile);
            return {};
        } catch (const platform::FileError& error) {
            return error.what();
        }
    };
    TImportResult result;
    try {
        form->LoadData();
        if (form->ShowModal()) result.imported = ImportRows(form->Maska, form->List, aProgressBar);
    } catch (...) {
        // The import's own error is the one to report.
        saveMask();
        throw;
    }
    result.maskError = saveMask();
    return result;
}

TImportCounts TImport::ImportRows(const TMaska& aMaska, const TImportTable& aList,
                                  TImportProgress* aProgressBar) {
    if (aProgressBar) aProgressBar->Start(static_cast<int>(aList.size()));
    TTipNumbers tips(fData->Items());
    PC = nullptr;
    TImportCounts counts;
    for (const TImportRow& row : aList) {
        if (aProgressBar) aProgressBar->Step();
        const bool isType = IsTypeRow(aMaska, row);
        if (isType) {
            PC = NewPriborClassFromRow(aMaska, row, tips);
            ++counts.types;
        }
        const bool isSize = PC && IsSizeRow(aMaska, row);
        if (isSize) {
            AddPriborStrFromRow(aMaska, row);
            ++counts.sizes;
        }
        if (!isType && !isSize) ++counts.skipped;
    }
    return counts;
}

catalog::TPriborClass* TImport::NewPriborClassFromRow(const TMaska& aMaska, const TImportRow& aRow,
                                                      TTipNumbers& aTips) {
    catalog::TPriborClass* pribor = fData->Add();
    pribor->SetTip(aTips.Next());
    pribor->SetNameP(Field(aRow, aMaska.NameTip()));
    pribor->SetPostavka(aMaska.Postavshik());
    pribor->SetAdress(aMaska.Adress());
    pribor->SetKoment(aMaska.NewEditKoment() ? aMaska.Koment() : pribor->NameP());
    return pribor;
}

void TImport::AddPriborStrFromRow(const TMaska& aMaska, const TImportRow& aRow) {
    catalog::TPriborStr& size = *PC->Add(false);
    size.SetTip(PC->Tip());
    size.SetName(Field(aRow, aMaska.NamePrib()));

    const double kwt = FixedOrField(aMaska.DefKwt(), aRow, aMaska.Kwt());
    size.SetKwt(aMaska.IsKwt() ? kwt / 1000 : kwt);

    double visota = FixedOrField(aMaska.DefVisota(), aRow, aMaska.Visota());
    if (IsZero(visota) || aMaska.IsSeekTipVisota())
        visota = LookUpInKoment(PC->Koment(), HeightWord(), visota);
    size.SetVisota(visota);

    double glub = FixedOrField(aMaska.DefGlub(), aRow, aMaska.Glub());
    if (IsZero(glub) || aMaska.IsSeekTipGlub()) glub = LookUpInKoment(PC->Koment(), DepthWord(), glub);
    size.SetGlub(glub);

    size.SetMas(FixedOrField(aMaska.DefMassa(), aRow, aMaska.Massa()));
    size.SetDlina(FixedOrField(aMaska.DefDlina(), aRow, aMaska.Dlina()));
    size.SetLitr(FixedOrField(aMaska.DefLitr(), aRow, aMaska.Litr()));
    size.SetEnabled(true);
    size.SetProhodnoi(!size.Name().empty() && size.Name().back() == PassThroughMark);
}

} // namespace editor
