// Message, confirmation and file boxes behind one interface, so that code without windows can
// report and tests can answer without ever blocking on a modal box. Texts are UTF-8.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message and returns once the user closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // Asks a yes/no question; true for yes.
    virtual bool Confirm(const std::string& text) = 0;
    // Asks for a file to open or to save. The filter lists title and patterns alternately,
    // separated by '|', several patterns of one entry by ';' ("*.libx|*.libx;*.lib|*.lib"); an
    // empty folder or name means none. Nothing when cancelled; without windows always cancelled.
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

// Records every message and answers confirmations from a queue (no when empty); for tests.
class ScriptedDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text) override;

    // Records the request and answers from fileAnswers (cancel when empty or nullopt).
    std::optional<std::filesystem::path> OpenFile(const std::string& filter,
                                                  const std::filesystem::path& initialDir,
                                                  const std::string& initialName) override {
        return AnswerFile({false, filter, initialDir, initialName});
    }
    std::optional<std::filesystem::path> SaveFile(const std::string& filter,
                                                  const std::filesystem::path& initialDir,
                                                  const std::string& initialName) override {
        return AnswerFile({true, filter, initialDir, initialName});
    }
    // Records the request and answers from inputAnswers (cancel, i.e. the preset, when empty or nullopt).
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override {
        inputs.push_back({caption, prompt, preset});
        std::optional<std::string> answer = Pop(inputAnswers);
        return answer ? *answer : preset;
    }

    struct FileRequest {
        bool save;
        std::string filter;
        std::filesystem::path initialDir;
        std::string initialName;
    };
    struct InputRequest {
        std::string caption, prompt, preset;
    };

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers;
    std::vector<FileRequest> fileRequests;
    std::deque<std::optional<std::filesystem::path>> fileAnswers;
    std::vector<InputRequest> inputs;
    std::deque<std::optional<std::string>> inputAnswers;

private:
    template <class V> static std::optional<V> Pop(std::deque<std::optional<V>>& queue) {
        if (queue.empty()) return std::nullopt;
        std::optional<V> front = std::move(queue.front());
        queue.pop_front();
        return front;
    }
    std::optional<std::filesystem::path> AnswerFile(FileRequest request) {
        fileRequests.push_back(std::move(request));
        return Pop(fileAnswers);
    }
};

} // namespace platform
