// The modal editor window of the device catalog: the supplier and type tree with its filter, the
// menu commands, the status bar and, on the right, the panel of the selected type.
#pragma once

#include "catalog/paths.h"
#include "catalog/priborlib.h"

#include <QDialog>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace editor {

class TPriborPanel;

class TfrmPriborLibEdit : public QDialog {
    Q_OBJECT
public:
    // Creates the window (FormCreate) with aOwner as its owner.
    explicit TfrmPriborLibEdit(QWidget* aOwner);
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
    bool IsLoading() const;
    // Fades the panel in or out; switching on a fade that is already on changes nothing.
    void FadeIn();
    void FadeOut();

    // Controls the panel shares with the window.
    QTreeWidget* tvPribopLib = nullptr;
    QLabel* txtStatus2 = nullptr;
    QLabel* txtStatus3 = nullptr;
    TPriborPanel* Panel1 = nullptr;

private:
    catalog::TPriborLib* FPriborLib = nullptr;
    catalog::TPaths* FPaths = nullptr;
};

// Opens the editor over aPriborLib and aPaths: creates the window, hands it both, opens the catalog
// from PribLib when it holds no type yet, shows it modally and returns when it closes.
bool ExecutePriborLibEditor(catalog::TPriborLib& aPriborLib, catalog::TPaths& aPaths);

} // namespace editor
