#pragma once
// The program's help page: the user section of the README, built into the program.
#include <QString>

class QWidget;

// The "Using Fonel" and "Settings" sections as Markdown; empty when missing.
QString HelpMarkdown();
// Shows the help page in a window of its own (not modal).
void ShowHelp(QWidget* parent);
