// The panel of the device type selected in the catalog editor's tree: its controls and their
// bindings, the coefficient and size grids, and the multi-selection of checked types.
#pragma once

#include "catalog/priborclass.h"
#include "editor/gui/binding.h"
#include "editor/gui/selectlist.h"
#include "editor/podrulist.h"

#include <QWidget>

#include <functional>
#include <unordered_set>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTableWidget;
class QToolButton;
class QTreeWidgetItem;

namespace editor {

class TDropDownList;
class TExpander;
class TfrmPriborLibEdit;
class TNumberBox;
class TSizeGridModel;

class TPriborPanel : public QWidget {
    Q_OBJECT
public:
    // Builds the controls, the list of checked types, the valve-maker list and the valve lists;
    // follows the window's tree (selection and check boxes) from here on, so the tree must exist.
    TPriborPanel(TfrmPriborLibEdit& aWindow, QWidget* aParent);
    ~TPriborPanel() override;

    // Creates the show and write-back bindings; once, when the window is first shown.
    void CreateBindings();
    // Before a reload: no change propagation, no size rows, no checked types, no hydraulic group,
    // an empty selection count.
    void ResetForReload();
    // Binds the size grid to aPriborClass's rows without owning them, and counts them in the type's
    // status line; null unbinds the grid.
    void ShowSizeRows(catalog::TPriborClass* aPriborClass);
    // The checked types, in the order they were checked.
    const TSelectList& SelectList() const { return FSelectList; }

    // Adds to aScope the write-back binding of aControl's row, so that the scope writes that one
    // value into whatever type it is given; false (nothing added) for the name and for a control
    // without a binding.
    bool AddCopyBinding(QObject* aControl, BindScope<catalog::TPriborClass>& aScope,
                        BindingsList& aList) const;

private:
    QWidget* NewHeader();
    QWidget* NewThermal();
    QWidget* NewHydraulic();
    QWidget* NewThermostat();
    QWidget* NewSizeRows();
    void SetTabOrder();

    // The device type of the tree's selected item, or null.
    catalog::TPriborClass* SelectedPriborClass() const;

    void tvPribopLibChange(QTreeWidgetItem* aCurrent);
    void ShowPriborClass(catalog::TPriborClass& aPriborClass);
    // The type's status line: its number, its count of sizes and its dates.
    void ShowTipLine(const catalog::TPriborClass& aPriborClass);
    // Dispatches the tree's item changes: a changed check box of a supplier or a type item.
    void TreeItemChanged(QTreeWidgetItem* aItem);
    void tvPribopLibChangeCheck(QTreeWidgetItem* aItem);
    void SyncItemCheck(QTreeWidgetItem* aItem);
    // A type item's own check box: the list follows it; the count shows with its caption.
    void TypeItemCheckChange(QTreeWidgetItem* aItem);
    void ShowSelectCount(const QString& aPrefix);

    void edtNameChange(QObject* aControl);
    // The change handler DoNotify holds while types are shown.
    void PriborClassChanged(QObject* aControl);
    void pbxHidroGruppChange();
    void pbxPostListChange();
    void ShowSekcPanels(int aGrup);
    void FillThermostatMakers();

    void ShowCorrections(const catalog::TPriborClass& aPriborClass);
    void ApplyCorrectionCell(catalog::TPriborClass& aPriborClass, int aRow, int aColumn);
    void grdAddNaprEditingDone(int aColumn, int aRow);

    void btnAddPribStrClick();
    void btnDelPribStrClick();
    void SelectSizeRow(int aRow);

    TfrmPriborLibEdit& FWindow;
    TSelectList FSelectList{*this};
    TPodRuList PodRuList;
    std::function<void(QObject*)> DoNotify;
    BindScope<catalog::TPriborClass> bndLoad;
    BindingsList bnlLoad;
    BindScope<catalog::TPriborClass> bndSave;
    BindingsList bnlSave;
    // Supplier items whose check box was last seen checked: the tree reports every change of an
    // item, and only a changed check box of a supplier checks or unchecks its types.
    std::unordered_set<const QTreeWidgetItem*> fCheckedPostav;
    // True while the panel itself checks a supplier's types, whose item changes it ignores.
    bool fSyncingChecks = false;

    QLabel* txtTip = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtPostav = nullptr;
    QLineEdit* edtKomentar = nullptr;
    QLineEdit* edtAdress = nullptr;
    TExpander* Expander1 = nullptr;
    TExpander* Expander2 = nullptr;
    QTableWidget* grdAddNapr = nullptr;
    TNumberBox* spnA = nullptr;
    TNumberBox* spnBeta1 = nullptr;
    TNumberBox* spndTnu = nullptr;
    TNumberBox* spnBeta2 = nullptr;
    TNumberBox* spnG = nullptr;
    TNumberBox* spnBeta3 = nullptr;
    TDropDownList* pbxHidroGrupp = nullptr;
    QCheckBox* chk1SekPrib = nullptr;
    TDropDownList* pbxMaterGreushElem = nullptr;
    TDropDownList* pbxPostList = nullptr;
    TDropDownList* cbbTipTerm1Tr = nullptr;
    TDropDownList* cbbTipTerm2Tr = nullptr;
    QWidget* cpnlNoSekc = nullptr;
    TNumberBox* spnDyGreushElem = nullptr;
    TNumberBox* spnChisloHodov = nullptr;
    TNumberBox* spnChisloRiadov = nullptr;
    TNumberBox* spnChisloOtvodov = nullptr;
    QWidget* cpnlSekc = nullptr;
    TNumberBox* spnKMSDy_14 = nullptr;
    TNumberBox* spnKMSsek13_19 = nullptr;
    TNumberBox* spnKMSsek20 = nullptr;
    TNumberBox* spnDyPatrubka = nullptr;
    QToolButton* btnAddPribStr = nullptr;
    QToolButton* btnDelPribStr = nullptr;
    QTableView* grdPriborData = nullptr;
    TSizeGridModel* adpPrborData = nullptr;
};

} // namespace editor
