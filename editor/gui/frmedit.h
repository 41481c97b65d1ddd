// The size-table editor "Редактор" of one device type: a modeless window over a table of texts,
// applied back to the type on request; a column can be filled from pasted lines, or the rows of a
// sectional radiator generated from a template kept in the user's application data.
#pragma once

#include "catalog/priborclass.h"

#include <QWidget>

#include <filesystem>
#include <functional>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace editor {

class TfrmEdit;

// Opens the size-table editor of aPriborClass (may be null), owned by aOwner, and returns at once;
// aCallback (may be empty) runs after each apply, while the owner is shown (the owner re-binds its
// view of the rows there).
TfrmEdit* ShowPriborClassEditor(catalog::TPriborClass* aPriborClass, QWidget* aOwner,
                                std::function<void()> aCallback);

class TfrmEdit : public QWidget {
    Q_OBJECT
public:
    // FormCreate, then the type's rows into the table. A top-level window with aOwner as its
    // parent; destroyed when closed or with its owner.
    TfrmEdit(catalog::TPriborClass* aPriborClass, QWidget* aOwner, std::function<void()> aCallback);

    // The type this window was opened on; null once detached.
    catalog::TPriborClass* PriborClass() const { return FPriborClass; }
    // Forgets the type and closes without applying or calling back: its type left the catalog, or
    // its owner closed. The template is still stored.
    void Detach();

protected:
    // FormClose.
    void closeEvent(QCloseEvent* aEvent) override;

private:
    // The template file: "Ravindo/Velta/ravindo_pribor_add.ini" in the roaming application data;
    // empty when that folder is unknown.
    static std::filesystem::path RadMaskaFileName();

    void FormCreate();
    QWidget* NewSizeTable();
    QWidget* NewMemo();
    QWidget* NewTemplateTabs();
    QTableWidget* NewMaskaGrid();
    QWidget* NewButtons();

    // The type's rows into the table; nothing without a type.
    void LoadTachData();
    // The table's rows replace the type's rows; nothing without a type.
    void ApplyTachData();
    void LoadRadMaska(const std::filesystem::path& aFileName);
    // Raises platform::FileError when the file cannot be written.
    void SaveRadMaska(const std::filesystem::path& aFileName);

    void btnOkClick();
    void btnReLoadClick();
    void btnCloseClick();
    void mniRadiatorClick();
    void mniSTolbClick();

    catalog::TPriborClass* FPriborClass = nullptr;
    std::function<void()> DoUpdate;
    // The unit of the output column as the table was filled: the type's own value (one section)
    // when true, watts otherwise.
    bool fSekcShown = false;
    std::filesystem::path FRadMaskaFileName;

    QTableWidget* grdPriborTachData = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* mniRadiator = nullptr;
    QAction* MenuItem1 = nullptr;
    QTabWidget* tbc_Zagotovka = nullptr;
    QTableWidget* StringSekcia = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnReLoad = nullptr;
    QPushButton* btnClose = nullptr;
};

} // namespace editor
