#pragma once
// Qt key events as the key handler sees them: PC virtual key codes and the
// Shift/Ctrl/Alt bit set.
#include <QKeyEvent>

namespace fonel {

// Which keyboard layout a shifted digit comes from when the event does not
// say which physical key was pressed.
enum class KeyLayout { US, Japanese };
KeyLayout CurrentKeyLayout();

// Virtual key code of the key (0 when it has none). Shift+digit gives the
// digit's code on US and Japanese layouts: the physical key is taken from the
// X11/evdev scan code when there is one, else from the layout's symbol.
int EntryKeyCode(int qtKey, quint32 nativeScanCode, Qt::KeyboardModifiers mods, KeyLayout layout);
int EntryKeyCode(const QKeyEvent* e);
int EntryShift(Qt::KeyboardModifiers mods);

}  // namespace fonel
