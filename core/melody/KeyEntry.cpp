/*
 * Turns typed keys, clicks on the on-screen keys and toolbar clicks into melody-entry actions,
 * previews notes over MIDI, and cuts and pastes whole note tokens in the melody text. Form_KeyDown
 * is the one dispatcher: the mouse and toolbar handlers call it, marking their origin with
 * fromPanel_ or kFromToolbar, and it tries a fixed order of steps: hand-over chord, playing guard,
 * modifier keys, clipboard, function keys, tie, pitch, length. NoteKey picks the octave from the
 * modifiers and sounds through NoteOn and PreviewOff, which keep soundingNote and soundingKey so
 * at most one preview note sounds; Form_KeyUp, the mouse-up handlers and tmFu_Timer end it. The
 * free functions treat the text as blank-separated tokens and keep edits on token boundaries.
 */
#include "melody/KeyEntry.h"

#include <algorithm>
#include <vector>

#include "melody/NoteReader.h"
#include "platform/Ustr.h"
#include "shell/Tempo.h"

namespace fonel {

const char16_t* const kMsgNoMidiDevice = u"MIDIを鳴らす音源がないのね？(-_-;)";
const char16_t* const kMsgCopyOverlaps = u"コピーのキー割り当てと重なっています。\r\n音の入力を行いますか？";

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsRestChar(char16_t c) {
    // F to J, or one of four further code points, counts as a rest.
    return (c >= u'F' && c <= u'J') || c == 0x5C || c == 0x5D || c == 0x5F || c == 0x60;
}
bool IsNameChar(char16_t c) {
    return std::u16string_view(u"ドレミフソラシ").find(c) != std::u16string_view::npos;
}
bool TakesSharp(char16_t c) {
    // Five of the seven note names take "#"; ミ and シ do not.
    return std::u16string_view(u"ドレフソラ").find(c) != std::u16string_view::npos;
}

// Natural entry 0..6 to its sharp entry, or itself when it has none.
int SharpOf(int e) {
    // The five naturals with a sharp map in order onto entries 7 to 11, e.g. 3 gives 9; entries 2
    // and 6 keep themselves.
    switch (e) {
        case 0: return 7;
        case 1: return 8;
        case 3: return 9;
        case 4: return 10;
        case 5: return 11;
        default: return e;
    }
}

PanelRef PanelOf(int entry, int octave) {
    // Seven naturals and five sharps per octave, matching the 21 and 15 keys the mouse handlers
    // accept: entry 9 in octave 2 is S index 2*5+2 = 12.
    if (entry < 7) return {EntryPanel::K, octave * 7 + entry};
    return {EntryPanel::S, octave * 5 + (entry - 7)};
}

std::vector<std::u16string_view> SplitBlank(std::u16string_view s) {
    std::vector<std::u16string_view> out;
    size_t i = 0;
    auto blank = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000;
    };
    while (i < s.size()) {
        while (i < s.size() && blank(s[i])) ++i;
        size_t b = i;
        while (i < s.size() && !blank(s[i])) ++i;
        // Only nonempty runs are kept, so leading, trailing or repeated blanks give no empty
        // tokens, and TokenKind may read tok[0].
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// Kind of a token for the tie rule: 0 tie, 1 plain note, 2 tuplet note, 3 rest.
int TokenKind(std::u16string_view tok) {
    if (tok == u"^") return 0;
    // Any token starting with a digit counts as a tuplet note.
    if (IsDigit(tok[0])) return 2;
    if (IsRestChar(tok[0])) return 3;
    return 1;
}

}  // namespace

// A note token is "^", a rest with an optional ".", or a length code, optional ".", octave
// character, note name and an optional "#" only where the name takes one; a token ending in "ミ#"
// fails.
bool IsNoteToken(std::u16string_view t) {
    if (t.empty()) return false;
    if (t == u"^") return true;
    size_t i = 1;
    bool dot = t.size() > 1 && t[1] == u'.';
    if (dot) ++i;
    // A rest takes nothing after it but the dot.
    if (IsRestChar(t[0])) return i == t.size();
    if (!IsNoteLenCode(t[0])) return false;
    if (i + 2 > t.size() || !IsOctaveChar(t[i]) || !IsNameChar(t[i + 1])) return false;
    char16_t name = t[i + 1];
    i += 2;
    if (i < t.size() && t[i] == u'#' && TakesSharp(name)) ++i;
    return i == t.size();
}

PasteResult PasteTokens(std::u16string_view text, int caret, std::u16string_view clip) {
    PasteResult r;
    caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    // Only ever between tokens.
    while (caret > 0 && caret < static_cast<int>(text.size()) && text[caret - 1] != u' ') ++caret;
    // Kind of the token before the caret, -1 when there is none.
    int prev = -1;
    if (caret > 0) {
        int i = caret - 1;
        while (i > 0 && !IsOnpuKeyChar(text[i])) --i;
        size_t e = text.find(u' ', i);
        std::u16string_view tok = text.substr(i, (e == std::u16string_view::npos ? text.size() : e) - i);
        if (!tok.empty()) prev = TokenKind(tok);
    }
    std::u16string ins;
    for (auto tok : SplitBlank(clip)) {
        if (!IsNoteToken(tok)) {
            ++r.dropped;
            r.notNotes.emplace_back(tok);
            continue;
        }
        int kind = TokenKind(tok);
        // A tie goes in only after a tie or a plain note; after a tuplet, a rest or at the start
        // of the text it is dropped. prev changes only on inserted tokens, so a dropped one never
        // lets a later tie in.
        if (kind == 0 && prev != 0 && prev != 1) {
            ++r.dropped;
            ++r.misplacedTies;
            continue;
        }
        ins.append(tok);
        // Each inserted token carries its own closing blank, so the text stays on token
        // boundaries.
        ins.push_back(u' ');
        ++r.inserted;
        prev = kind;
    }
    r.text.assign(text.substr(0, caret));
    r.text += ins;
    r.text.append(text.substr(caret));
    r.caret = caret + static_cast<int>(ins.size());
    return r;
}

std::u16string PasteLeftOutText(const PasteResult& r) {
    std::u16string out;
    if (!r.notNotes.empty()) {
        // The first few pieces, each cut short: the clipboard may hold a page of text.
        constexpr std::size_t kShown = 3, kPieceLen = 12;
        out = u"貼り付けた文字のうち、音符でない";
        for (std::size_t i = 0; i < r.notNotes.size() && i < kShown; ++i) {
            const std::u16string& p = r.notNotes[i];
            // Pieces over 12 characters are cut to 12 and "…".
            out += u"「" + (p.size() > kPieceLen ? p.substr(0, kPieceLen) + u"…" : p) + u"」";
        }
        // With five pieces, three are shown and the count after them is 2.
        if (r.notNotes.size() > kShown)
            out += u"ほか" + ZenkakuNumber(static_cast<long>(r.notNotes.size() - kShown)) + u"個";
        out += u"を入れませんでした。";
    }
    if (r.misplacedTies > 0) out += u"音符（３連・６連を除く）の後にないタイ「^」を入れませんでした。";
    return out;
}

CutResult CutTokens(std::u16string_view text, int start, int len) {
    CutResult r;
    int n = static_cast<int>(text.size());
    start = std::clamp(start, 0, n);
    // A negative length is zero, and the end never passes the text.
    int end = std::clamp(start + std::max(len, 0), start, n);
    // An empty selection leaves the text and cuts nothing.
    if (end == start) {
        r.text.assign(text);
        r.caret = start;
        return r;
    }
    // Back to the start of the token the selection begins in.
    while (start > 0 && text[start - 1] != u' ') --start;
    // On to the blank that closes the token the selection ends in.
    if (end > start && text[end - 1] != u' ') {
        while (end < n && text[end] != u' ') ++end;
        // The closing blank goes with the cut: in "ab cd ef", selecting the "d" at 4 widens to
        // 3..6, cuts "cd " and leaves "ab ef".
        if (end < n) ++end;
    }
    r.cut.assign(text.substr(start, end - start));
    r.text.assign(text.substr(0, start));
    r.text.append(text.substr(end));
    r.caret = start;
    return r;
}

// --- preview note ---

void KeyEntry::Send(std::uint32_t msg) {
    // The message is kept even when no device is open.
    gMidiMsg = msg;
    if (midi_ && midi_->IsOpen()) {
        midi_->ShortMsg(msg);
        gMidiResult = 0;
    } else {
        gMidiResult = 5;  // no open device: the send fails quietly
    }
}

void KeyEntry::PreviewOff() {
    if (soundingNote >= 0) Send(MidiNoteOff(soundingNote));
    // Reset even when nothing sounded, so a later key-up or timer finds no note.
    soundingNote = -1;
    soundingKey = 0;
    gPreviewIdle = true;
}

void KeyEntry::NoteOn(int note, int keyCode) {
    // The sounding note always ends before the next one starts.
    PreviewOff();
    Send(MidiNoteOn(note));
    soundingNote = note;
    soundingKey = keyCode;
}

int KeyEntry::PreviewMs() const {
    // With no length code set, 'D' is used, undotted.
    char16_t code = keys_.gCurLenCode.empty() ? u'D' : keys_.gCurLenCode[0];
    bool dot = keys_.gCurLenCode.size() > 1 && keys_.gCurLenCode[1] == u'.';
    // The note's length in sixteenths, scaled by the tempo unit, is turned into milliseconds at
    // tempo KT.
    double d = Sixteenths(code, dot) * settings_.gTenpoUnit;
    return static_cast<int>(PlayIntervalMs(d, settings_.KT));
}

void KeyEntry::tmFu_Timer() {
    // Ends the note the timer was started for, not whatever sounds now.
    if (fuNote_ >= 0 && fuNote_ == soundingNote) PreviewOff();
    fuNote_ = -1;
    host_.SetFuTimer(0);
}

// A sequence counts only within kKeySeqMs of its start, even while keySeq_ is still set.
bool KeyEntry::KeySeqPending() const { return keySeq_ && clock_->NowMs() - keySeqStart_ < kKeySeqMs; }

void KeyEntry::timTypeKeyPush_Timer() { keySeq_ = false; }

// --- keys ---

void KeyEntry::PressButton(const ButtonRef& b) {
    host_.ShowButton(b, true);
    gLastButton = b;
    host_.ClickButton(b);
}

void KeyEntry::GoToView(int index) {
    // Out-of-range views are ignored; choosing the view already shown calls cmb_Click instead of
    // setting the same index.
    if (index < 0 || index >= host_.ViewCount()) return;
    if (index != host_.ViewIndex())
        host_.SetViewIndex(index);
    else
        host_.cmb_Click();
}

void KeyEntry::AltKey(int KeyCode) {
    if (KeyCode == vk::F4) {
        host_.CloseWindow();
        return;
    }
    if (KeyCode == '1') {
        host_.SetViewIndex(0);
    } else if (KeyCode == '2') {
        host_.SetViewIndex(1);
    } else if (KeyCode == vk::Up) {
        int i = host_.ViewIndex();
        if (i >= 1) host_.SetViewIndex(i - 1);
    } else if (KeyCode == vk::Down) {
        int i = host_.ViewIndex();
        if (i + 1 < host_.ViewCount()) host_.SetViewIndex(i + 1);
    } else if (KeyCode >= 'A' && KeyCode <= 'Z') {
        int letter = KeyCode - 'A';
        // Alt+A goes to view 2 and starts a sequence; a letter A to M within the time goes to
        // views 28 to 40, e.g. Alt+A then Alt+C gives view 28+2 = 30, while N to Z only end the
        // sequence.
        if (KeySeqPending()) {
            keySeq_ = false;
            if (KeyCode <= 'M') GoToView(28 + letter);
        } else {
            if (KeyCode == 'A') {
                keySeq_ = true;
                keySeqStart_ = clock_->NowMs();
            }
            GoToView(2 + letter);
        }
    }
}

void KeyEntry::Copy() {
    int s = host_.SelStart(), n = host_.SelLength();
    std::u16string t = host_.Text();
    // Copies only with a nonempty selection that starts inside the text; substr trims a length
    // that runs past its end.
    if (n > 0 && s >= 0 && s < static_cast<int>(t.size())) host_.ClipboardSetText(t.substr(s, n));
}

void KeyEntry::Cut() {
    int n = host_.SelLength();
    if (n <= 0) return;
    std::u16string t = host_.Text();
    CutResult r = CutTokens(t, host_.SelStart(), n);
    host_.ClipboardSetText(r.cut);
    host_.ReplaceText(r.text, r.caret);
}

void KeyEntry::Paste() {
    std::u16string clip = host_.ClipboardText();
    std::u16string t = host_.Text();
    PasteResult r = PasteTokens(t, host_.SelStart(), clip);
    // Beeps when anything was dropped or nothing went in, e.g. an empty clipboard; the text
    // changes only when some token went in.
    if (r.dropped > 0 || r.inserted == 0) host_.Beep();
    if (r.inserted > 0) host_.ReplaceText(r.text, r.caret);
    // What did not go in is said, not only beeped.
    if (r.dropped > 0 && host_.ViewIndex() <= 1) host_.SetStatusText(PasteLeftOutText(r));
}

void KeyEntry::NoteKey(int e, int KeyCode, int Shift) {
    // gHeldKey holds the key until Form_KeyUp clears it, so repeated key-downs of it enter
    // nothing.
    if (KeyCode == gHeldKey) return;  // auto-repeat of the held key
    // Shift gives octave 2 and wins over Ctrl, Ctrl gives 0, neither gives 1.
    gKeyOctave = (Shift & kShiftMask) ? 2 : (Shift & kCtrlMask) ? 0 : 1;
    // A pending sharp turns only naturals into sharps; ミ and シ stay natural.
    if (gSharpPending && e < 7) e = SharpOf(e);
    gHeldPitch = e;
    gKeyOnpuNo = e;
    const KeyTableEntry& k = keys_.gKeyTable[e];
    PanelRef p = PanelOf(e, gKeyOctave);
    host_.ShowPanel(p, true);
    gLastPanel = p;

    // The table gives the offset from MIDI note 60 for the chosen octave.
    int note = 60 + k.OnpuNo[gKeyOctave];
    // Mode 1 sounds until the key is released, mode 2 for the note's length through the tmFu
    // timer, and any other mode is silent.
    switch (settings_.InpuOn) {
        case 1: NoteOn(note, KeyCode); break;
        case 2: {
            NoteOn(note, KeyCode);
            fuNote_ = note;
            host_.SetFuTimer(PreviewMs());
            break;
        }
        default:
            // Silent entry: end a note left from another mode.
            PreviewOff();
            break;
    }
    gPreviewIdle = soundingNote < 0;

    std::u16string tone = keys_.gOctaveName[gKeyOctave] + k.OnpuName;
    // The text inserted is the length code, then the octave name, then the note name.
    host_.InsOnpu(keys_.gCurLenCode + tone, tone, keys_.gCurLenCode);
    gSharpPending = false;
    // A zero key code leaves no held key.
    if (KeyCode != 0) gHeldKey = KeyCode;
}

bool KeyEntry::LengthKey(int KeyCode, int Shift) {
    int scheme = std::clamp(keys_.gKeyScheme, 0, 2);
    // Entry 5 is never matched; entries 0 to 4 select the current length, and 6 to 10 insert their
    // code at once. gLenIdx is one-based.
    for (int i = 0; i <= 10; ++i) {
        if (i == 5) continue;
        const LenKeyEntry& le = keys_.gLenKeyTable[scheme][i];
        if (le.Key.empty() || le.Key[0] != KeyCode) continue;
        gLenIdx = i + 1;
        if (i < 5) {
            host_.ShowLenButtons(i + 1);
            keys_.gCurLenCode = le.LenCode;
        } else {
            // Toolbar clicks show their own button, so the button is lit only for typed keys.
            if (Shift != kFromToolbar) {
                ButtonRef b{EntryBar::Fu, i + 1, {}};
                host_.ShowButton(b, true);
                gLastButton = b;
            }
            host_.InsOnpu(le.LenCode, u"", le.LenCode);
        }
        return true;
    }
    return false;
}

void KeyEntry::Form_KeyDown(int KeyCode, int Shift) {
    const bool shift = (Shift & kShiftMask) != 0, ctrl = (Shift & kCtrlMask) != 0,
               alt = (Shift & kAltMask) != 0;
    // 1. Hand-over chord of a second copy.
    if (KeyCode == vk::F5 && shift && ctrl && alt && Shift != kFromToolbar && !KeySeqPending()) {
        // keySeq_ is shared with the Alt letter sequence: within kKeySeqMs the chord is not
        // repeated, and an Alt letter A to M then goes to views 28 and up.
        keySeq_ = true;
        keySeqStart_ = clock_->NowMs();
        host_.HandOver();
    }
    // 2. While playing only F4 counts.
    if (host_.Playing() && KeyCode != vk::F4) return;
    // 3.
    if (host_.ViewIndex() <= 1) host_.SetStatusText(u"");
    if (Shift == kFromToolbar) {
        // the toolbar's own buttons: no modifiers
    } else {
        // 4.
        if (shift) {
            if (KeyCode == vk::Escape) {
                host_.ClearMelody();
                gLastPanel = {EntryPanel::Clr, 0};
                return;
            }
            // Shift+Right does nothing here.
            if (KeyCode == vk::Right) return;
        }
        // 5.
        if (alt) {
            AltKey(KeyCode);
            host_.FocusEdit();
            return;
        }
        // 6.1 Clipboard.
        if (ctrl && !fromPanel_) {
            if (KeyCode == 'C') {
                Copy();
                // Ctrl+C ends after copying unless entry 0's key is C; then, on yes, the key goes
                // on below and enters that note in octave 0.
                if (keys_.gKeyTable[0].KeyCode != 'C') return;
                if (!host_.AskYesNo(kMsgCopyOverlaps)) return;
            } else if (KeyCode == 'V') {
                // Ctrl+V and Ctrl+X do not return, so the key then goes on through the steps
                // below.
                Paste();
            } else if (KeyCode == 'X') {
                Cut();
            }
        }
        // 6.2 Sharp prefix of scheme 2.
        if (keys_.gKeyScheme == 2 && shift && KeyCode == '3') {
            gSharpPending = true;
            return;
        }
    }
    // 6.3 Function, editing and caret keys.
    switch (KeyCode) {
        case vk::F1: host_.Help(); return;
        case vk::F2: PressButton({EntryBar::Top, 0, u"Set"}); return;
        case vk::F3: PressButton({EntryBar::Top, 0, u"Change"}); return;
        case vk::F4: host_.PlayStop(); return;
        case vk::F5:
            host_.RefreshKeys();
            gLastPanel = {EntryPanel::Ref, 0};
            return;
        case vk::F6:
        case vk::F7:
        case vk::F8:
        // F6 to F9 press M buttons 1 to 4.
        case vk::F9: PressButton({EntryBar::M, KeyCode - vk::F6 + 1, {}}); return;
        case vk::F10: PressButton({EntryBar::Top, 0, u"Mail"}); return;
        case vk::F11: PressButton({EntryBar::Top, 0, u"Comm"}); return;
        case vk::F12: PressButton({EntryBar::Top, 0, u"Close"}); return;
        case vk::Escape: host_.CancelSelection(); return;
        case vk::Back: host_.DelOnpuBack(); return;
        case vk::Delete: host_.DelOnpuFore(); return;
        case vk::Home:
        case vk::End: host_.CaretKey(KeyCode); return;
        case vk::Right:
        case vk::Left:
            // While Shift is selecting, Left and Right are left to the selection.
            if (!host_.ShiftSelecting()) host_.CaretKey(KeyCode);
            return;
        case vk::Up:
        case vk::Down:
            gListByArrow = true;
            host_.FocusMusicBox();
            return;
        case vk::Period:
            // Index 13 is the dot button; SetTen inserts the dot.
            gLenIdx = 13;
            if (Shift != kFromToolbar) {
                ButtonRef b{EntryBar::Fu, 13, {}};
                host_.ShowButton(b, true);
                gLastButton = b;
            }
            host_.SetTen();
            return;
        default: break;
    }
    // 6.4 Tie key.
    std::u16string tag = keys_.TieTag();
    // The tie key is the last character of TieTag.
    if (!tag.empty() && KeyCode == tag.back()) {
        PanelRef p{EntryPanel::SR, 0};
        host_.ShowPanel(p, true);
        gLastPanel = p;
        host_.SetSlur();
        return;
    }
    // 6.5 Pitch key.
    int e = keys_.FindByKeyCode(KeyCode);
    // Set even when no entry matches, so it holds -1 then.
    gKeyOnpuNo = e;
    if (e >= 0) {
        // The toolbar flag goes in as no modifiers, so toolbar notes use octave 1.
        NoteKey(e, KeyCode, Shift == kFromToolbar ? 0 : Shift);
        return;
    }
    // 6.6 Length key.
    LengthKey(KeyCode, Shift);
}

void KeyEntry::Form_KeyUp(int KeyCode, int /*Shift*/) {
    // The last lit panel and button go dark on any key's release.
    if (gLastPanel.kind != EntryPanel::None) host_.ShowPanel(gLastPanel, false);
    if (gLastButton.bar != EntryBar::None) host_.ShowButton(gLastButton, false);
    // In mode 1 the note ends only when the released key is the one that started it.
    if (settings_.InpuOn == 1 && soundingNote >= 0 && KeyCode != 0 && KeyCode == soundingKey) PreviewOff();
    if (KeyCode == vk::Up) host_.FocusEdit();
    gHeldKey = 0;
}

// --- on-screen keys ---

void KeyEntry::pnlK_MouseDown(int index) {
    if (host_.Playing() || index < 0 || index >= 21) return;
    // index 16 gives entry 2 in octave 2.
    gKeyOnpuNo = index % 7;
    gKeyOctave = index / 7;
    gHeldKey = 0;
    const KeyTableEntry& k = keys_.gKeyTable[gKeyOnpuNo];
    fromPanel_ = true;
    // The table's own key and shift mask are sent so a click takes the same path as typing it.
    Form_KeyDown(k.KeyCode, k.ShiftMask[gKeyOctave]);
    fromPanel_ = false;
}

void KeyEntry::pnlS_MouseDown(int index) {
    if (host_.Playing() || index < 0 || index >= 15) return;
    fromPanel_ = true;
    // In scheme 2 the Shift+3 prefix is sent first, as typing a sharp there needs.
    if (keys_.gKeyScheme == 2) Form_KeyDown('3', kShiftMask);
    gKeyOnpuNo = 7 + index % 5;
    gKeyOctave = index / 5;
    gHeldKey = 0;
    const KeyTableEntry& k = keys_.gKeyTable[gKeyOnpuNo];
    Form_KeyDown(k.KeyCode, k.ShiftMask[gKeyOctave]);
    fromPanel_ = false;
}

void KeyEntry::pnlK_MouseUp(int index) {
    if (host_.Playing()) return;
    PreviewOff();
    // A click is no held key: the same key typed next must not count as a repeat.
    gHeldKey = 0;
    host_.ShowPanel({EntryPanel::K, index}, false);
    host_.FocusEdit();
}

void KeyEntry::pnlS_MouseUp(int index) {
    if (host_.Playing()) return;
    host_.ShowPanel({EntryPanel::S, index}, false);
    PreviewOff();
    gHeldKey = 0;
    host_.FocusEdit();
}

void KeyEntry::pnlSR_MouseDown(const std::u16string& tag) {
    if (host_.Playing()) return;
    gHeldKey = 0;
    if (tag.empty()) return;
    // Only tags ending in '0' or 'Z' send a key.
    if (tag.back() == u'0')
        Form_KeyDown('0', 0);
    else if (tag.back() == u'Z')
        Form_KeyDown('Z', 0);
}

void KeyEntry::tbFu_ButtonClick(int button, std::u16string_view key, std::u16string_view caption) {
    if (host_.Playing()) return;
    (void)button;
    if (key == u".") {
        Form_KeyDown(vk::Period, kFromToolbar);
        return;
    }
    if (key.empty()) return;
    // A digit caption maps its key letter to a digit, A to '0', so key "C" sends '2', as a plain
    // down and up with no modifiers.
    if (caption.size() == 1 && IsDigit(caption[0])) {
        int code = '0' + (key[0] - u'A');
        Form_KeyDown(code, 0);
        Form_KeyUp(code, 0);
        return;
    }
    // Other buttons send their key's first character flagged as from the toolbar.
    Form_KeyDown(key[0], kFromToolbar);
}

}  // namespace fonel
