#pragma once
// Questions and messages to the user. The window answers them with message
// boxes.
#include <string>
#include <string_view>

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

}  // namespace fonel
