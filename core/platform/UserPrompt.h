#pragma once
// Questions and messages to the user. The window answers them with message
// boxes; tests answer them from a script and read back what was asked.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace fonel {

enum class PromptButtons { Ok, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Yes, No, Cancel };
enum class PromptIcon { None, Information, Question, Warning, Critical };

class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    // Shows text with the buttons and returns the button chosen. Closing the
    // box without a button gives Cancel (YesNoCancel), No (YesNo) or Ok.
    virtual PromptAnswer Ask(std::u16string_view text, PromptButtons buttons,
                             PromptIcon icon = PromptIcon::Question) = 0;
    void Inform(std::u16string_view text, PromptIcon icon = PromptIcon::Information) {
        Ask(text, PromptButtons::Ok, icon);
    }
};

// Answers from a queue; an empty queue answers No (Ok for messages) so that a
// question nobody expected never destroys anything.
class ScriptedPrompt : public UserPrompt {
public:
    struct Asked {
        std::u16string text;
        PromptButtons buttons;
    };
    PromptAnswer Ask(std::u16string_view text, PromptButtons buttons, PromptIcon = PromptIcon::Question) override {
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
