#include "editor/gui/loadpostlist.h"

#include "editor/gui/frmpriborlibedit.h"
#include "editor/gui/qttext.h"
#include "editor/gui/spinner.h"
#include "platform/cp1251.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace editor {

namespace {
constexpr qint64 kFrameMs = 16;
} // namespace

TLoadPostList::TLoadPostList(catalog::TPriborLib* aPriborLib, TfrmPriborLibEdit* afrmPriborLibEdit)
    : QThread(afrmPriborLibEdit), ffrmPriborLibEdit(afrmPriborLibEdit), FPriborLib(aPriborLib) {
    // Qt names the thread after the object when it starts.
    setObjectName(QStringLiteral("LoadPostList"));
    connect(this, &QThread::finished, this, &TLoadPostList::LoadFinished, Qt::QueuedConnection);
}

TLoadPostList::~TLoadPostList() = default;

void TLoadPostList::LoadStarted() {
    PribCount = TipCount = GruppCount = 0;
    fNameShown.invalidate();
    QTreeWidget* tree = ffrmPriborLibEdit->tvPribopLib;
    {
        // The panel was reset already; it must not take the emptied tree for a new selection.
        const QSignalBlocker blocker(tree);
        tree->clear();
    }
    ffrmPriborLibEdit->ani1->show();
    ffrmPriborLibEdit->ani1->Start();
    fGroupCount = static_cast<std::int32_t>(FPriborLib->PriborPostavList().size());
    fItems.reserve(static_cast<std::size_t>(fGroupCount));
    QProgressBar* progress = ffrmPriborLibEdit->pbImp;
    progress->setRange(0, fGroupCount);
    progress->setValue(0);
    progress->show();
}

void TLoadPostList::Abandon() {
    fAbandoned = true;
    requestInterruption();
    // The worker may be waiting for a step handed to this thread: those now return at once.
    while (!wait(QDeadlineTimer(10)))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TLoadPostList::run() {
    for (i = 0; i < fGroupCount && !isInterruptionRequested(); ++i)
        Synchronize(&TLoadPostList::SupplierLoaded);
    Synchronize(&TLoadPostList::LoadCompleted);
}

void TLoadPostList::Synchronize(void (TLoadPostList::*aStep)()) {
    QMetaObject::invokeMethod(
        this,
        [this, aStep] {
            if (!isInterruptionRequested()) (this->*aStep)();
        },
        Qt::BlockingQueuedConnection);
}

void TLoadPostList::SupplierLoaded() {
    catalog::TPriborLib::TPostav& group = *FPriborLib->PriborPostavList()[static_cast<std::size_t>(i)];
    ++GruppCount;
    std::unique_ptr<QTreeWidgetItem> supplier = ffrmPriborLibEdit->NewPostavItem(group);
    QList<QTreeWidgetItem*> types;
    types.reserve(static_cast<qsizetype>(group.Items.size()));
    for (catalog::TPriborClass* pribor : group.Items) {
        ++TipCount;
        PribCount += static_cast<std::int32_t>(pribor->Items().size());
        types.append(ffrmPriborLibEdit->NewPriborClassItem(*pribor).release());
    }
    supplier->addChildren(types);
    fItems.push_back(std::move(supplier));
    QProgressBar* progress = ffrmPriborLibEdit->pbImp;
    progress->setValue(progress->value() + 1);
    // Painting a new name costs more than the step itself: one name per screen frame, and always
    // the last one.
    if (GruppCount == fGroupCount || !fNameShown.isValid() || fNameShown.hasExpired(kFrameMs)) {
        ffrmPriborLibEdit->txtLoad->setText(FromCp1251(group.Name));
        fNameShown.start();
    }
}

void TLoadPostList::LoadCompleted() {
    TfrmPriborLibEdit& window = *ffrmPriborLibEdit;
    if (!window.isVisible()) return;
    window.ani1->Stop();
    window.ani1->hide();
    window.ShowCounts(GruppCount, TipCount, PribCount);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(fItems.size()));
    for (auto& item : fItems)
        items.append(item.release());
    fItems.clear();
    window.tvPribopLib->addTopLevelItems(items);
    window.pbImp->hide();
}

void TLoadPostList::LoadFinished() {
    // finished() comes just before the thread has fully ended.
    wait();
    deleteLater();
    // The end of an abandoned load may have been queued before: the window is going away.
    if (!fAbandoned) ffrmPriborLibEdit->LoadFinished();
}

} // namespace editor
