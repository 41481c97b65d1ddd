#include "editor/gui/frmedit.h"

namespace editor {

TfrmEdit* ShowPriborClassEditor(catalog::TPriborClass* aPriborClass, QWidget* aOwner,
                                std::function<void()> aCallback) {
    auto* form = new TfrmEdit(aPriborClass, aOwner, std::move(aCallback));
    form->show();
    return form;
}

TfrmEdit::TfrmEdit(catalog::TPriborClass* aPriborClass, QWidget* aOwner, std::function<void()> aCallback)
    : QWidget(aOwner, Qt::Window), FPriborClass(aPriborClass), FCallback(std::move(aCallback)) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void TfrmEdit::Detach() {
    FPriborClass = nullptr;
    FCallback = nullptr;
    close();
}

} // namespace editor
