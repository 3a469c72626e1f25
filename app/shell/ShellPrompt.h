#pragma once
// Message boxes of the program, titled "Fonel". With FONEL_TEST set in the
// environment nothing is shown: the text goes to standard output and the
// box answers as if closed (No, or OK for a message), so tests never block.
#include <QPointer>
#include <QWidget>

#include "platform/UserPrompt.h"

class QtPrompt : public fonel::UserPrompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                            fonel::PromptIcon icon = fonel::PromptIcon::Question) override;
    static bool NonInteractive();   // FONEL_TEST is set

private:
    QPointer<QWidget> parent_;
};
