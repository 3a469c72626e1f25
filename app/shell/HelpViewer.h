#pragma once
// The program's help page, in Japanese for its users, built into the program.
#include <QString>

class QWidget;

// The help page as Markdown; empty when missing.
QString HelpMarkdown();
// The page with each line break inside Japanese text removed: Markdown would
// show it as a blank ("入れる 音符").
QString JoinJapaneseLines(const QString& md);
// Shows the help page in a window of its own (not modal).
void ShowHelp(QWidget* parent);
