/*
 * Supplies the program's message boxes: a Qt box on a real display, or the text printed to
 * standard output when Qt runs on the offscreen or minimal platform, where no box can be answered.
 * Both take the fonel button sets and icons, and both turn a box left without a choice into a
 * fixed answer.
 */
#include "shell/ShellPrompt.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

#include "shell/Startup.h"

std::unique_ptr<fonel::UserPrompt> MakeProgramPrompt() {
    const QString p = QGuiApplication::platformName();
    if (p == QLatin1String("offscreen") || p == QLatin1String("minimal"))
        return std::make_unique<ConsolePrompt>();
    return std::make_unique<QtPrompt>();
}

fonel::PromptAnswer ConsolePrompt::Ask(std::u16string_view text, fonel::PromptButtons buttons,
                                       fonel::PromptIcon) {
    const QString t = QString::fromStdU16String(std::u16string(text));
    std::fprintf(stdout, "%s\n", t.toUtf8().constData());
    std::fflush(stdout);
    // Nothing is read back: a box with only Ok answers Ok, and any question answers No, so an
    // unattended run declines.
    return buttons == fonel::PromptButtons::Ok ? fonel::PromptAnswer::Ok : fonel::PromptAnswer::No;
}

fonel::PromptAnswer QtPrompt::Ask(std::u16string_view text, fonel::PromptButtons buttons,
                                  fonel::PromptIcon icon) {
    using fonel::PromptAnswer;
    using fonel::PromptButtons;
    QString t = QString::fromStdU16String(std::u16string(text));
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    QMessageBox::StandardButton def = QMessageBox::Ok;
    // Yes is the default of both questions, so Enter accepts; a lone Ok is the default otherwise.
    if (buttons == PromptButtons::YesNo) {
        b = QMessageBox::Yes | QMessageBox::No;
        def = QMessageBox::Yes;
    } else if (buttons == PromptButtons::YesNoCancel) {
        b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        def = QMessageBox::Yes;
    }
    QMessageBox::Icon ic = QMessageBox::NoIcon;
    switch (icon) {
        case fonel::PromptIcon::Information: ic = QMessageBox::Information; break;
        case fonel::PromptIcon::Question: ic = QMessageBox::Question; break;
        case fonel::PromptIcon::Warning: ic = QMessageBox::Warning; break;
        case fonel::PromptIcon::Critical: ic = QMessageBox::Critical; break;
        default: break;
    }
    // On the heap: the parent may go away while the box is open and takes
    // its child with it; the box then counts as closed without a button.
    QPointer<QMessageBox> box =
        new QMessageBox(ic, QString::fromStdU16String(std::u16string(fonel::kAppTitle)), t, b, parent_);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(def);
    // exec runs a nested event loop; if the parent is destroyed meanwhile the QPointer becomes
    // null, and deleting null does nothing.
    const int answer = box->exec();
    delete box;
    switch (answer) {
        case QMessageBox::Yes: return PromptAnswer::Yes;
        case QMessageBox::No: return PromptAnswer::No;
        case QMessageBox::Ok: return PromptAnswer::Ok;
        default:  // closed without a button
            // Escape or the close button gives Cancel where it is offered, else No for a yes/no
            // question, else Ok.
            return buttons == PromptButtons::YesNoCancel ? PromptAnswer::Cancel
                   : buttons == PromptButtons::YesNo     ? PromptAnswer::No
                                                         : PromptAnswer::Ok;
    }
}
