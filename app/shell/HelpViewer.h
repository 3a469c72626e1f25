#pragma once
// The program's help page, in Japanese for its users, built into the program.
#include <QString>

class QWidget;

// The help page as Markdown; empty when missing.
QString HelpMarkdown();
// Shows the help page in a window of its own (not modal).
void ShowHelp(QWidget* parent);
