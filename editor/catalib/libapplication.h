// The application object of the library's windows: the host's QApplication, or one the library
// makes when the host has none. It holds the editor windows after their runs.
#pragma once

#include <QWidget>

#include <memory>

namespace editor {

// Makes sure a QApplication exists, with Russian standard buttons and the library's message boxes
// shown as Qt boxes. One made here keeps the host's C locale and lives to the end of the process,
// keeping the library loaded. Raises std::runtime_error when the host runs a Qt application without
// widgets.
void EnsureApplication();

// Holds a window until it has closed and FreeClosedWindows runs, or the application ends.
void HoldWindow(std::unique_ptr<QWidget> aWindow);
template <class W> W& HoldWindow(std::unique_ptr<W> aWindow) {
    W& window = *aWindow;
    HoldWindow(std::unique_ptr<QWidget>(std::move(aWindow)));
    return window;
}

// Frees the held windows that are closed: called before the catalogs they refer to are freed.
void FreeClosedWindows();

} // namespace editor
