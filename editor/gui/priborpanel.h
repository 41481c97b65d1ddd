// The panel of the device type selected in the catalog editor's tree: its controls and their
// bindings, the coefficient and size grids, and the multi-selection of checked types.
#pragma once

#include "catalog/priborclass.h"

#include <QWidget>

namespace editor {

class TfrmPriborLibEdit;

class TPriborPanel : public QWidget {
    Q_OBJECT
public:
    // Builds the controls, the list of checked types, the valve-maker list and the valve lists;
    // follows the window's tree (selection and check boxes) from here on.
    TPriborPanel(TfrmPriborLibEdit& aWindow, QWidget* aParent);
    ~TPriborPanel() override;

    // Creates the show and write-back bindings; once, when the window is first shown.
    void CreateBindings();
    // Before a reload: no change propagation, no size rows, no checked types, no hydraulic group,
    // an empty selection count.
    void ResetForReload();
    // Binds the size grid to aPriborClass's rows without owning them; null unbinds it.
    void ShowSizeRows(catalog::TPriborClass* aPriborClass);

private:
    TfrmPriborLibEdit& FWindow;
};

} // namespace editor
