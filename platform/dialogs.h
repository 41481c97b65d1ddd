// Message, confirmation and file boxes behind one interface, so that code without windows can
// report and tests can answer without ever blocking on a modal box. Texts are UTF-8.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message and returns once the user closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // Shows a warning and returns once the user closed it; a plain message where there is no
    // warning of its own.
    virtual void ShowWarning(const std::string& text) { ShowMessage(text); }
    // Asks a yes/no question; true for yes.
    virtual bool Confirm(const std::string& text) = 0;
    // Asks for a file to open or to save. The filter lists title and patterns alternately,
    // separated by '|', several patterns of one entry by ';' ("*.libx|*.libx;*.lib|*.lib"); an
    // empty folder or name means none. Nothing when cancelled; without windows always cancelled.
    // The save box does not ask before replacing a file: the caller asks about the file it will
    // really write, which an added extension or a spelling in another case may make another.
    virtual std::optional<std::filesystem::path> OpenFile(const std::string& filter,
                                                          const std::filesystem::path& initialDir = {},
                                                          const std::string& initialName = {}) {
        (void)filter, (void)initialDir, (void)initialName;
        return std::nullopt;
    }
    virtual std::optional<std::filesystem::path> SaveFile(const std::string& filter,
                                                          const std::filesystem::path& initialDir = {},
                                                          const std::string& initialName = {}) {
        (void)filter, (void)initialDir, (void)initialName;
        return std::nullopt;
    }
    // Asks for a line of text; cancelling gives the preset text, as does the default.
    virtual std::string InputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& preset) {
        (void)caption, (void)prompt;
        return preset;
    }
};

// The implementation in force; the default writes to standard error and answers no.
Dialogs& CurrentDialogs();
// Installs an implementation and returns the previous one (null for the default).
std::unique_ptr<Dialogs> SetDialogs(std::unique_ptr<Dialogs> dialogs);

} // namespace platform
