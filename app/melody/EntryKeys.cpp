/*
 * Turns Qt key events into PC virtual key codes and a Shift/Ctrl/Alt bit set. Qt's codes for
 * digits and letters already equal those virtual key codes, so they pass through. Shifted symbols
 * are mapped back to their digit or period key, first by evdev scan code and otherwise by the
 * current layout's symbol.
 */
#include "melody/EntryKeys.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>

namespace fonel {

KeyLayout CurrentKeyLayout() {
    // An input-method locale in Japanese decides at once; otherwise the XKB layout variable is
    // checked for a "jp" prefix.
    QLocale l = QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale() : QLocale();
    if (l.language() == QLocale::Japanese) return KeyLayout::Japanese;
    const QByteArray xkb = qgetenv("XKB_DEFAULT_LAYOUT");
    return xkb.startsWith("jp") ? KeyLayout::Japanese : KeyLayout::US;
}

namespace {

// The digit whose key gives this symbol with Shift, 0 when none.
int ShiftedDigit(int qtKey, KeyLayout layout) {
    // These symbols sit on the same digits on both layouts.
    switch (qtKey) {
        case Qt::Key_Exclam: return '1';
        case Qt::Key_NumberSign: return '3';
        case Qt::Key_Dollar: return '4';
        case Qt::Key_Percent: return '5';
        default: break;
    }
    // The Japanese layout has no shifted 0, so only 2 and 6 to 9 are mapped here.
    if (layout == KeyLayout::Japanese) {
        switch (qtKey) {
            case Qt::Key_QuoteDbl: return '2';
            case Qt::Key_Ampersand: return '6';
            case Qt::Key_Apostrophe: return '7';
            case Qt::Key_ParenLeft: return '8';
            case Qt::Key_ParenRight: return '9';
            default: return 0;
        }
    }
    switch (qtKey) {
        case Qt::Key_At: return '2';
        case Qt::Key_AsciiCircum: return '6';
        case Qt::Key_Ampersand: return '7';
        case Qt::Key_Asterisk: return '8';
        case Qt::Key_ParenLeft: return '9';
        case Qt::Key_ParenRight: return '0';
        default: return 0;
    }
}

// evdev scan codes (as X11 and Wayland report them, +8) of the digit row
// 1..9, 0 and of the period key; the same keys on US and Japanese keyboards.
int DigitFromScanCode(quint32 sc) {
    // The digit row runs from scan code 10 to 19; e.g. 12 gives '3'.
    if (sc >= 10 && sc <= 18) return static_cast<int>('1' + (sc - 10));
    if (sc == 19) return '0';
    return 0;
}
constexpr quint32 kPeriodScanCode = 60;

}  // namespace

int EntryKeyCode(int k, quint32 sc, Qt::KeyboardModifiers mods, KeyLayout layout) {
    const bool keypad = mods & Qt::KeypadModifier;
    // Keypad digits become 96 to 105; e.g. keypad 5 gives 101, the top-row 5 gives 53.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? 96 + (k - Qt::Key_0) : k;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
    // F1 gives 112 and F12 gives 123.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
    switch (k) {
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Space: return 32;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_End: return 35;
        case Qt::Key_Home: return 36;
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        case Qt::Key_Insert: return 45;
        case Qt::Key_Delete: return 46;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_Period: return keypad ? 110 : 190;
        case Qt::Key_Comma: return 188;
        case Qt::Key_Minus: return 189;
        default: break;
    }
    // A shifted symbol: find the physical key.
    if (int d = DigitFromScanCode(sc)) return d;
    if (sc == kPeriodScanCode) return 190;
    // Shift+period gives '>' on a US layout.
    if (k == Qt::Key_Greater && (mods & Qt::ShiftModifier)) return 190;
    if (mods & Qt::ShiftModifier)
        if (int d = ShiftedDigit(k, layout)) return d;
    return 0;
}

int EntryKeyCode(const QKeyEvent* e) {
    // Scan codes mean evdev key numbers only on X11 and Wayland.
    const QString p = QGuiApplication::platformName();
    // Other platforms pass scan code 0, which neither the digit row nor the period code matches.
    const bool evdev = p == QLatin1String("xcb") || p.startsWith(QLatin1String("wayland"));
    return EntryKeyCode(e->key(), evdev ? e->nativeScanCode() : 0, e->modifiers(), CurrentKeyLayout());
}

int EntryShift(Qt::KeyboardModifiers m) {
    int s = 0;
    // e.g. Ctrl+Shift gives 3.
    if (m & Qt::ShiftModifier) s |= 1;
    if (m & Qt::ControlModifier) s |= 2;
    if (m & Qt::AltModifier) s |= 4;
    return s;
}

}  // namespace fonel
