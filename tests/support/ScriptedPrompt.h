#pragma once
#include <deque>
#include <functional>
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

// The same, running onMessage while each message (an Ok box) is up: what
// happens meanwhile on the window's thread (a close at a logout). When set,
// onAsk answers each question itself while it is up; a question is recorded
// as it comes up, so one asked inside another follows it.
class HookedPrompt : public ScriptedPrompt {
public:
    PromptAnswer Ask(std::u16string_view text, PromptButtons buttons,
                     PromptIcon icon = PromptIcon::Question) override {
        if (buttons != PromptButtons::Ok && onAsk) {
            asked.push_back({std::u16string(text), buttons});
            return onAsk(text);
        }
        if (buttons == PromptButtons::Ok && onMessage) onMessage();
        return ScriptedPrompt::Ask(text, buttons, icon);
    }
    std::function<void()> onMessage;
    std::function<PromptAnswer(std::u16string_view text)> onAsk;
};

}  // namespace fonel
