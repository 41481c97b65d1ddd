// Fills the catalog editor's tree in the background: a worker thread paces the load and hands each
// step (the start, one supplier group, the completion) to the user-interface thread, which does
// all the reading of the catalog and all the work on controls.
#pragma once

#include "catalog/priborlib.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdint>
#include <memory>
#include <vector>

class QTreeWidgetItem;

namespace editor {

class TfrmPriborLibEdit;

class TLoadPostList : public QThread {
    Q_OBJECT
public:
    // A load of aPriborLib's supplier groups into afrmPriborLibEdit's tree, not started; a child of
    // the window, which it frees itself from once the load has ended (LoadFinished).
    TLoadPostList(catalog::TPriborLib* aPriborLib, TfrmPriborLibEdit* afrmPriborLibEdit);
    ~TLoadPostList() override;

    // The start step, run by the window before the thread starts: empties the tree, shows the
    // spinner and the progress bar at 0 of the number of groups.
    void LoadStarted();
    // For a window that goes away during the load: no further step and no after-load action runs;
    // returns once the worker has ended.
    void Abandon();

protected:
    // Execute: hands over one supplier step per group, then the completion step.
    void run() override;

private:
    // Runs aStep on the user-interface thread and waits until it has run there.
    void Synchronize(void (TLoadPostList::*aStep)());
    void SupplierLoaded();
    void LoadCompleted();
    void LoadFinished();

    TfrmPriborLibEdit* ffrmPriborLibEdit;
    catalog::TPriborLib* FPriborLib;

    // The load's record: set by the start step, advanced by the worker (i) and the steps.
    std::int32_t PribCount = 0;
    std::int32_t TipCount = 0;
    std::int32_t GruppCount = 0;
    std::int32_t i = 0;
    std::int32_t fGroupCount = 0;
    // The window went away: the load's end leaves it alone.
    bool fAbandoned = false;
    // Since the supplier name was last shown.
    QElapsedTimer fNameShown;
    // The supplier items built so far; they join the tree at once in the completion step, so the
    // tree is laid out once.
    std::vector<std::unique_ptr<QTreeWidgetItem>> fItems;
};

} // namespace editor
