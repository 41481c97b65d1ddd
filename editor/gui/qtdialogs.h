// The boxes and file dialogs of the windows, installed with platform::SetDialogs once a
// QApplication exists. Each box is modal and belongs to the active window.
#pragma once

#include "platform/dialogs.h"

#include <QString>

#include <string_view>

namespace editor {

class QtDialogs : public platform::Dialogs {
public:
    void ShowMessage(const std::string& text) override;
    // The text as it stands, never read as markup: it may name a file.
    void ShowWarning(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    std::optional<std::filesystem::path> OpenFile(const std::string& filter,
                                                  const std::filesystem::path& initialDir,
                                                  const std::string& initialName) override;
    std::optional<std::filesystem::path> SaveFile(const std::string& filter,
                                                  const std::filesystem::path& initialDir,
                                                  const std::string& initialName) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override;
};

// A filter of titles and patterns alternately separated by '|' ("*.csv|*.csv|*.lib|*.lib") as
// Qt's file dialogs take it ("*.csv (*.csv);;*.lib (*.lib)"); a last title without patterns is
// dropped, so "*.libx|*.libx;*.lib|*.lib" gives the one entry "*.libx (*.libx *.lib)".
QString QtFileFilter(std::string_view filter);

} // namespace editor
