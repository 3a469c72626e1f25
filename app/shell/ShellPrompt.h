#pragma once
// Message boxes of the program, titled "Fonel", with Qt's own button texts
// (Japanese once the program has loaded Qt's translations). The text is
// always plain text, never rich text: it may hold a song title from outside.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/UserPrompt.h"

class QtPrompt : public fonel::UserPrompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                            fonel::PromptIcon icon) override;

private:
    QPointer<QWidget> parent_;
};

// Where no screen can show a box (the offscreen and minimal platforms) the
// text goes to standard output and the box answers as if closed: No, or OK
// for a message, so a question nobody can see never destroys anything.
class ConsolePrompt : public fonel::UserPrompt {
public:
    fonel::PromptAnswer Ask(std::u16string_view text, fonel::PromptButtons buttons,
                            fonel::PromptIcon icon) override;
};

// The prompt of the program for the platform it runs on.
std::unique_ptr<fonel::UserPrompt> MakeProgramPrompt();
