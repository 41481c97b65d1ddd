// The size-table editor of one device type: a modeless window over a table of texts, applied back
// to the type on request.
#pragma once

#include "catalog/priborclass.h"

#include <QWidget>

#include <functional>

namespace editor {

class TfrmEdit;

// Opens the size-table editor of aPriborClass, owned by aOwner, and returns at once; aCallback runs
// after each apply (the owner re-binds its view of the rows there).
TfrmEdit* ShowPriborClassEditor(catalog::TPriborClass* aPriborClass, QWidget* aOwner,
                                std::function<void()> aCallback);

class TfrmEdit : public QWidget {
    Q_OBJECT
public:
    TfrmEdit(catalog::TPriborClass* aPriborClass, QWidget* aOwner, std::function<void()> aCallback);

    // The type this window was opened on.
    catalog::TPriborClass* PriborClass() const { return FPriborClass; }
    // Forgets the type and closes without applying or calling back: its type left the catalog, or
    // its owner closed.
    void Detach();

private:
    catalog::TPriborClass* FPriborClass;
    std::function<void()> FCallback;
};

} // namespace editor
