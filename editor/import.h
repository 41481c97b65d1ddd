// The import of device tables: a semicolon-separated table, read whole, shown with its import mask
// in a dialog, then walked line by line into new device types and their sizes.
#pragma once

#include "catalog/priborlib.h"
#include "editor/csvtable.h"
#include "editor/maska.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace editor {

// The dialog of an import: it owns the mask and the rows and shows them; the window implements it,
// tests and benchmarks answer it without one.
class TImportForm {
public:
    virtual ~TImportForm() = default;

    TMaska Maska;
    TImportTable List;

    // Fills the preview from List.
    virtual void LoadData() = 0;
    // Shows the dialog modally; true when it closed with OK ("Начать импорт").
    virtual bool ShowModal() = 0;
};

// The progress bar an import reports to.
class TImportProgress {
public:
    virtual ~TImportProgress() = default;
    // Shows the bar at 0 of aMax.
    virtual void Start(int aMax) = 0;
    // One more step, repainted.
    virtual void Step() = 0;
    virtual void Hide() = 0;
};

// What the rows of a table gave.
struct TImportCounts {
    int types = 0;   // device types started
    int sizes = 0;   // sizes appended
    int skipped = 0; // lines that gave neither
};

// How an import ended, for the user.
struct TImportResult {
    std::optional<TImportCounts> imported; // nothing when the dialog closed without starting the import
    std::string maskError;                 // why the mask could not be written back; empty when it was
};

class TImport {
public:
    using TFormFactory = std::function<std::unique_ptr<TImportForm>()>;

    // Imports into AData through dialogs made by aNewForm.
    TImport(catalog::TPriborLib* AData, TFormFactory aNewForm);

    // Reads the table, loads its mask (aFileName + ".ini"), shows the dialog and, when it closes
    // with OK, imports the rows; the mask is written back however the dialog closed, also when the
    // import fails. A mask that cannot be written does not undo the import: the result says why.
    // A table that cannot be read raises platform::FileError naming it and leaves the mask file
    // alone. aFileName is in the ANSI code page; aProgressBar may be null.
    TImportResult ImportCSV(const std::string& aFileName, TImportProgress* aProgressBar);

    // Appends the device types and sizes the rows describe, in row order; never runs Update.
    TImportCounts ImportRows(const TMaska& aMaska, const TImportTable& aList, TImportProgress* aProgressBar);

private:
    class TTipNumbers;

    catalog::TPriborClass* NewPriborClassFromRow(const TMaska& aMaska, const TImportRow& aRow,
                                                 TTipNumbers& aTips);
    void AddPriborStrFromRow(const TMaska& aMaska, const TImportRow& aRow);

    catalog::TPriborLib* fData;
    TFormFactory fNewForm;
    catalog::TPriborClass* PC = nullptr; // the type that size rows are appended to
};

} // namespace editor
