#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserPrompt.h"

namespace fonel {

// Answers from a queue; an empty queue answers No (Ok for messages) so that a
// question nobody expected never destroys anything.
class ScriptedPrompt : public UserPrompt {
public:
    struct Asked {
        std::u16string text;
        PromptButtons buttons;
    };
    PromptAnswer Ask(std::u16string_view text, PromptButtons buttons,
                     PromptIcon = PromptIcon::Question) override {
        asked.push_back({std::u16string(text), buttons});
        if (buttons == PromptButtons::Ok) return PromptAnswer::Ok;
        if (answers.empty()) return PromptAnswer::No;
        PromptAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<PromptAnswer> answers;
    std::vector<Asked> asked;
};

}  // namespace fonel
