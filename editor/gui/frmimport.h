// The import dialog "Импорт": the table's preview above, the import mask's controls below, every
// control bound two ways to the mask by property name.
#pragma once

#include "editor/gui/binding.h"
#include "editor/import.h"

#include <QDialog>

#include <string_view>

class QAbstractAnimation;
class QProgressBar;
class QScrollArea;
class QTableWidget;
class QWidget;

namespace editor {

class TfrmImport : public QDialog, public TImportForm {
    Q_OBJECT

public:
    // FormCreate: the controls, bound to the new mask, which they show.
    explicit TfrmImport(QWidget* parent = nullptr);
    // FormDestroy.
    ~TfrmImport() override;

    // Fills StringGrid1 from List: one grid row per row, as many columns as the longest row has
    // fields, headed by their numbers from 0.
    void LoadData() override;
    // Opens the lower panel with its animation and runs the dialog.
    bool ShowModal() override;

private:
    QScrollArea* NewLowerPanel();
    QWidget* NewGroupBox1();
    QWidget* NewTextsColumn();
    QWidget* NewLst1();
    // Binds the control's side two ways to the mask property and writes it back on every change.
    template <class Control, class Signal>
    void Bind(Control* aControl, ControlSide aSide, std::string_view aProperty, Signal aChanged);

    void pbxNamePChange(QObject* aControl);
    void MaskaChanged(std::string_view aName);
    void Expander1CheckChange(bool aChecked);
    void FloatAnimation1Finish();

    QTableWidget* StringGrid1 = nullptr;
    QScrollArea* Panel1 = nullptr;
    QWidget* edtKomentar = nullptr;
    QWidget* Ok = nullptr;
    QAbstractAnimation* FloatAnimation1 = nullptr;
    QAbstractAnimation* aniKeyOk = nullptr;
    BindScope<TMaska> BindScope1;
    BindingsList BindingsList1;
    // True while values pass between the mask and the controls, so that a control being shown
    // writes nothing back and a control that wrote is not set again (an edit would lose its cursor).
    bool fSyncing = false;
};

// The editor's progress bar as an import's progress.
class TImportProgressBar : public TImportProgress {
public:
    explicit TImportProgressBar(QProgressBar* aProgressBar) : fProgressBar(aProgressBar) {}
    void Start(int aMax) override;
    void Step() override;
    void Hide() override;

private:
    QProgressBar* fProgressBar;
};

} // namespace editor
