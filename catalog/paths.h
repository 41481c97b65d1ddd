// Where the catalog files lie: the device catalog PribLib and the pipe catalog TrubLib, found
// through the registry key "\SoftWare\Ravindo\Velta" (current user, then local machine) and the
// "Base" folder under the user's documents; a changed device catalog path is written back under
// the current user when the object ends. Paths are 8-bit text in the system's ANSI code page
// (platform/ansipath.h).
#pragma once

#include "platform/registry.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace catalog {

class TPaths {
    struct Key {
        explicit Key() = default;
    };
    struct ProcessInstance;
    static ProcessInstance fProcessInstance;

public:
    // Reads the registry and searches the defaults; raises RegistryError for a value that is not
    // a string.
    explicit TPaths(Key);
    // Writes both paths under the current user when PribLib was assigned; a failure to write is
    // shown as a message, never raised.
    virtual ~TPaths();
    TPaths(const TPaths&) = delete;
    TPaths& operator=(const TPaths&) = delete;

    // The process-wide object, created (reading the registry) on first use and after FreeInstance.
    static TPaths* GetInstance();
    // Destroys the process-wide object, if any; the reference is empty before its destructor runs.
    static void FreeInstance();

    const std::string& PribLib() const { return FPribLib; }
    // Stores the path and marks it changed, also when it equals the old one.
    void SetPribLib(std::string value);
    const std::string& TrubLib() const { return FTrubLib; }

    // The user folder (documents, then "Ravindo/Velta/") with its trailing separator, created when
    // missing; its "Base" subfolder is not.
    static std::filesystem::path GetUserPath();

private:
    // A registry value that may name a catalog file.
    using Candidate = std::pair<platform::RegistryHive, std::u16string_view>;

    void Load();
    void Save();
    std::string FindTrubLibFile() const;
    std::string FindPriborLibFile() const;
    static std::string FindFile(const std::string& aCurrent, std::initializer_list<Candidate> aCandidates,
                                std::string_view aDefaultName);

    bool FChanges = false;
    std::string FPribLib;
    std::string FTrubLib;
};

} // namespace catalog
