// Dialogs that tests script: every message and question is recorded, answers come from queues.
#pragma once

#include "platform/dialogs.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Records every message and answers confirmations from a queue (no when empty); for tests.
class ScriptedDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override;
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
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
    std::vector<std::string> warnings;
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
