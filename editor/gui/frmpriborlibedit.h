// The modal editor window of the device catalog: the supplier and type tree with its filter, the
// menu commands, the status bar and, on the right, the panel of the selected type.
#pragma once

#include "catalog/paths.h"
#include "catalog/priborlib.h"

#include <QDialog>
#include <QIcon>
#include <QPixmap>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPropertyAnimation;
class QSplitter;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace editor {

class TLoadPostList;
class TPriborPanel;
class TSpinner;
class TfrmEdit;

// The picture of a hydraulic group, 20 by 20 (sharper on dense screens); any group beyond 0 to 4
// gives the radiator's.
QPixmap HidroGrupPixmap(int aGrup);

class TfrmPriborLibEdit : public QDialog {
    Q_OBJECT
public:
    // Creates the window (FormCreate) with aOwner as its owner.
    explicit TfrmPriborLibEdit(QWidget* aOwner);
    // A load still running stops handing over its steps and is waited for.
    ~TfrmPriborLibEdit() override;

    // Set by the opener before the window is shown; not owned.
    void SetPriborLib(catalog::TPriborLib* aPriborLib);
    void SetPaths(catalog::TPaths* aPaths);
    catalog::TPriborLib* PriborLib() const { return FPriborLib; }
    catalog::TPaths* Paths() const { return FPaths; }

    // The tag of a tree item: its supplier group or its device type (null for the other kind).
    static catalog::TPriborLib::TPostav* ItemPostav(const QTreeWidgetItem* aItem);
    static catalog::TPriborClass* ItemPriborClass(const QTreeWidgetItem* aItem);

    // True while the tree loader runs.
    bool IsLoading() const { return LPostList != nullptr; }
    // Fades the panel in or out; switching on a fade that is already on changes nothing.
    void FadeIn();
    void FadeOut();

    // Resets the view and starts a load of the tree, unless a load runs; aAfterLoad runs once on
    // the reloaded tree when the load has finished.
    void LoadTree(std::function<void()> aAfterLoad = {});
    // Rebuilds the catalog's lists, reloads and expands every item; during a load it waits for
    // the load's end.
    void RefreshAll();
    // Binds the size grid to the rows of the selected type and shows the counts again; with no type
    // selected it unbinds the grid, whose rows a size editor may just have replaced.
    void ShowSizeRows();
    // The look of a type item: its hydraulic group's picture and the type's name.
    void ApplyTypeItemStyle(QTreeWidgetItem* aItem) const;

    // Controls the panel shares with the window.
    QTreeWidget* tvPribopLib = nullptr;
    QLabel* txtStatus2 = nullptr;
    QLabel* txtStatus3 = nullptr;
    TPriborPanel* Panel1 = nullptr;

protected:
    // FormShow, on the first showing only.
    void showEvent(QShowEvent* aEvent) override;
    // Every way of closing ends here (FormClose); during a load the window closes when it ends.
    void reject() override;
    // Enter and Escape in the filter field; what is typed is taken before a click or a key reaches
    // the tree; no input reaches the tree while it loads.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    friend class TLoadPostList;

    QMenuBar* NewMenuBar();
    QWidget* NewTreePanel();
    QStatusBar* NewStatusBar();
    void NewFades();
    // A menu item whose command reports what it raises in a message box.
    QAction* AddCommand(QMenu* aMenu, const char* aText, const char* aName,
                        void (TfrmPriborLibEdit::*aCommand)());

    // The tree items a load creates, not yet in the tree.
    std::unique_ptr<QTreeWidgetItem> NewPostavItem(catalog::TPriborLib::TPostav& aPostav) const;
    std::unique_ptr<QTreeWidgetItem> NewPriborClassItem(catalog::TPriborClass& aPriborClass) const;
    // The picture of a hydraulic group; fBmpRadiator for a value beyond 0 to 4.
    const QIcon& HidroGrupIcon(int aGrup) const;
    // The termination of a load: its after-load action, then a close or a refresh held back.
    void LoadFinished();

    void mniSaveClick();
    void mniSaveAsOldClick();
    void mniOpenClick();
    void mniImportClick();
    void mniAddTipPribClick();
    void mniAddSekcTipPribClick();
    void mniEditClick();
    void mniCopyPostTipPribClick();
    void mniCopyTipPribClick();
    void mniUpdateClick();
    void mniVisibleCheckedClick();
    void mniDelTipClick();
    void mniDelUslClick();
    void mniCloseClick();
    void btnFiltrClick();
    // aKey is the key released in cedtFiltr.
    void cedtFiltrKeyUp(int aKey);

    // Adds a type (sectional or not) with one size row, then rebuilds and reloads.
    void AddTipPrib(bool aSekcPribor);
    // The filter text, upper case, into the catalog's Filtr.
    void ApplyFiltr();
    // Asks for a catalog file name to save; aExt is appended unless the name has that extension
    // in any case. Empty when cancelled.
    std::string AskSaveName(const char* aExt) const;
    // Saves the catalog through aSave under a name asked for, then records it as PribLib;
    // aLowerExt: aSave writes the name with aExt in lower case.
    void SaveCatalog(const char* aExt, void (catalog::TPriborLib::*aSave)(const std::filesystem::path&),
                     bool aLowerExt);
    // The initial folder and name of the file dialogs: those of PribLib, with ".libx".
    std::filesystem::path PribLibFolder() const;
    std::string PribLibName(const char* aExt) const;
    void ShowPribLib();
    // The counts of the catalog's groups, their types and their sizes, as a load shows them.
    void ShowCounts();
    void ShowCounts(std::size_t aGroups, std::size_t aTypes, std::size_t aRows);
    // Size editors opened from here whose type aGone says is leaving the catalog forget it.
    void DetachEditors(const std::function<bool(const catalog::TPriborClass*)>& aGone);

    catalog::TPriborLib* FPriborLib = nullptr;
    catalog::TPaths* FPaths = nullptr;
    TLoadPostList* LPostList = nullptr;
    std::function<void()> fAfterLoad;
    // Requests held back until the running load has ended.
    bool fClosePending = false;
    bool fRefreshPending = false;
    bool fShown = false;
    // Which fade is switched on; neither before the first load.
    bool fFadeIn = false;
    bool fFadeOut = false;
    // The pictures of the hydraulic groups 0 to 4 on the type items.
    QIcon fBmpRadiator;
    QIcon fBmpLine;
    QIcon fBmpZmeev;
    QIcon fBmp2Flows;
    QIcon fBmpMnogoHod;

    QMenuBar* MenuBar1 = nullptr;
    QAction* mniVisibleChecked = nullptr;
    QWidget* pnlTree = nullptr;
    QLineEdit* cedtFiltr = nullptr;
    QToolButton* btnFiltr = nullptr;
    TSpinner* ani1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QPropertyAnimation* aniOpacity = nullptr;
    QPropertyAnimation* aniOpacity2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* txtStatus = nullptr;
    QProgressBar* pbImp = nullptr;
    QLabel* txtLoad = nullptr;
};

// Creates the editor window over aPriborLib and aPaths, as the library's open-editor operation
// does: opens the catalog from PribLib when it holds no type yet (a failure passes on and no
// window is left), hands over both and shows PribLib in the status bar. The caller shows it
// modally (exec).
std::unique_ptr<TfrmPriborLibEdit> NewPriborLibEditor(catalog::TPriborLib& aPriborLib,
                                                      catalog::TPaths& aPaths);

} // namespace editor
