#include "editor/gui/frmpriborlibedit.h"

#include "editor/gui/priborpanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>

namespace editor {

namespace {
// Tree items keep their tag in one of two roles, so the kind is told by the role that is set.
constexpr int PostavRole = Qt::UserRole + 1;
constexpr int PriborClassRole = Qt::UserRole + 2;
} // namespace

TfrmPriborLibEdit::TfrmPriborLibEdit(QWidget* aOwner) : QDialog(aOwner) {
    tvPribopLib = new QTreeWidget(this);
    txtStatus2 = new QLabel(this);
    txtStatus3 = new QLabel(this);
    Panel1 = new TPriborPanel(*this, this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tvPribopLib);
    layout->addWidget(Panel1);
}

TfrmPriborLibEdit::~TfrmPriborLibEdit() = default;

void TfrmPriborLibEdit::SetPriborLib(catalog::TPriborLib* aPriborLib) { FPriborLib = aPriborLib; }

void TfrmPriborLibEdit::SetPaths(catalog::TPaths* aPaths) { FPaths = aPaths; }

catalog::TPriborLib::TPostav* TfrmPriborLibEdit::ItemPostav(const QTreeWidgetItem* aItem) {
    return aItem ? reinterpret_cast<catalog::TPriborLib::TPostav*>(aItem->data(0, PostavRole).value<quintptr>())
                 : nullptr;
}

catalog::TPriborClass* TfrmPriborLibEdit::ItemPriborClass(const QTreeWidgetItem* aItem) {
    return aItem ? reinterpret_cast<catalog::TPriborClass*>(aItem->data(0, PriborClassRole).value<quintptr>())
                 : nullptr;
}

bool TfrmPriborLibEdit::IsLoading() const { return false; }

void TfrmPriborLibEdit::FadeIn() {}

void TfrmPriborLibEdit::FadeOut() {}

bool ExecutePriborLibEditor(catalog::TPriborLib& aPriborLib, catalog::TPaths& aPaths) {
    TfrmPriborLibEdit window(nullptr);
    window.SetPriborLib(&aPriborLib);
    window.SetPaths(&aPaths);
    window.exec();
    return true;
}

} // namespace editor
