#include "editor/gui/priborpanel.h"

namespace editor {

TPriborPanel::TPriborPanel(TfrmPriborLibEdit& aWindow, QWidget* aParent) : QWidget(aParent), FWindow(aWindow) {}

TPriborPanel::~TPriborPanel() = default;

void TPriborPanel::CreateBindings() {}

void TPriborPanel::ResetForReload() {}

void TPriborPanel::ShowSizeRows(catalog::TPriborClass*) {}

} // namespace editor
