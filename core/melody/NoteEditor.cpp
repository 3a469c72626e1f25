/*
 * Carries out whole-token edits on a copy of the note text and caret, keeping the caret and the
 * staff model's CurPos in step. An edit changes the text first, sets cm5.CurPos from GetCurOnpuNo,
 * applies the matching staff change and calls StaffRefresh, whose FindOnpuPos puts the caret back
 * from the cursor. Dot and tuplet edits rebuild the staff with RefreshMusic when it throws
 * out_of_range. Refusals set refused and carry a status message only in views 0 and 1.
 */
#include "melody/NoteEditor.h"

#include <algorithm>
#include <stdexcept>

#include "melody/NoteReader.h"

namespace fonel {

const char16_t* const kMsgTenAfterRen = u"付点音符は、３連符／６連符の後に入力できません。m(_ _)m";
const char16_t* const kMsgRenAfterTen = u"３連符・６連符は付点音符の後に入力できません。";
const char16_t* const kMsgRenNeedsQuarter = u"３連符・６連符は、４分音符／８分音符の後でしか入力できません。";
const char16_t* const kMsgSlurAfterRen = u"スラーは３連符／６連符の後に入力できません。m(_ _)m";
const char16_t* const kMsgSlurAfterRest =
    u"スラーは音の後か、連続して入力してください。休符の後は駄目です。m(_ _)m";

namespace {
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Rest codes: F..J and the four tuplet rests (0x5E between them is the tie).
bool IsRest(char16_t c) {
    return (c >= u'F' && c <= u'J') || c == 0x5C || c == 0x5D || c == 0x5F || c == 0x60;
}
}  // namespace

// The second argument is not read; the message is set only in the note-text and staff views.
EditResult NoteEditor::Refuse(const char16_t* msg, bool) {
    EditResult r;
    r.refused = true;
    if (viewIndex == 0 || viewIndex == 1) r.message = msg;
    return r;
}

int NoteEditor::TokenStartBefore(int s, bool withIndex0) const {
    const int n = static_cast<int>(text.size());
    if (s > n) s = n;
    // Index 0 is tested only with withIndex0; otherwise 0 is returned whether or not a token
    // starts there, and with withIndex0 "none found" becomes -1.
    for (int i = s - 1; i >= 1; --i)
        if (IsOnpuKeyChar(text[static_cast<size_t>(i)])) return i;
    if (withIndex0 && n > 0 && s > 0 && IsOnpuKeyChar(text[0])) return 0;
    return withIndex0 ? -1 : 0;
}

EditResult NoteEditor::SetTxt(std::u16string_view token) {
    const int n = static_cast<int>(text.size());
    int s = SelStart < 0 ? 0 : (SelStart > n ? n : SelStart);
    // A caret inside a token (a click the handlers did not snap) would split
    // it: insert before that token instead.
    if (s > 0 && s < n && text[static_cast<size_t>(s - 1)] != u' ') s = TokenStartBefore(s + 1);
    std::u16string ins(token);
    ins += u' ';
    // A text without its closing blank gets one, so the new token stands alone.
    if (s == n && n > 0 && text.back() != u' ') {
        text += u' ';
        ++s;
    }
    text.insert(static_cast<size_t>(s), ins);
    // Example: text "C中ド" with the caret at 3 first gains a blank (caret 4), then "D中レ " goes in
    // and the caret ends at 8, after the new blank.
    SelStart = s + static_cast<int>(ins.size());
    SelLength = 0;
    EditResult r;
    r.changed = true;
    return r;
}

EditResult NoteEditor::InsOnpu(std::u16string_view token, const std::u16string& Tone,
                               const std::u16string& Length) {
    EditResult r = SetTxt(token);
    // The cursor stands where the new token went in.
    cm5.CurPos = GetCurOnpuNo() - 1;
    if (cm5.CurPos < 0) cm5.CurPos = 0;
    cm5.Ins(Tone, Length);
    StaffRefresh();
    return r;
}

EditResult NoteEditor::SetTen() {
    const int s = SelStart;
    if (s <= 0 || text.empty()) return {};
    const int t = TokenStartBefore(s);
    const char16_t code = text[static_cast<size_t>(t)];
    if (code == u'^') return {};
    if (IsDigit(code)) {
        // Outside views 0 and 1 a dot after a tuplet is dropped without a beep.
        if (viewIndex == 0 || viewIndex == 1) return Refuse(kMsgTenAfterRen);
        return {};
    }
    const bool dotted = static_cast<size_t>(t + 1) < text.size() && text[static_cast<size_t>(t + 1)] == u'.';
    cm5.CurPos = GetCurOnpuNo();
    if (!dotted)
        text.insert(static_cast<size_t>(t + 1), 1, u'.');
    else
        text.erase(static_cast<size_t>(t + 1), 1);
    try {
        cm5.SetTen(dotted);
        StaffRefresh();
    } catch (const std::out_of_range&) {
        RefreshMusic();  // the staff did not match the text: take it from the text
    }
    // The inserted or removed dot lies before the caret, so the caret moves one with it.
    SelStart = dotted ? s - 1 : s + 1;
    SelLength = 0;
    cm5.CurPos = GetCurOnpuNo();
    EditResult r;
    r.changed = true;
    return r;
}

EditResult NoteEditor::SetRen(std::u16string_view mark) {
    const int s = SelStart;
    if (s <= 0 || text.empty()) return {};
    if (mark != u"3" && mark != u"6") return {};
    // withIndex0 lets the token at index 0, the first of the text, take a tuplet.
    const int t = TokenStartBefore(s, true);
    if (t < 0) return {};  // no token before the caret: nothing to change
    const char16_t old = text[static_cast<size_t>(t)];
    if (static_cast<size_t>(t + 1) < text.size() && text[static_cast<size_t>(t + 1)] == u'.')
        return Refuse(kMsgRenAfterTen);
    char16_t nw;
    // C and D are the quarter and eighth codes (as the MML reader assigns 4 and 8); quarter-based
    // tuplets are mark - 1 ('2', '5'), eighth-based ones the mark itself ('3', '6').
    if (old == u'C' || old == u'2' || old == u'5')
        nw = static_cast<char16_t>(mark[0] - 1);
    else if (old == u'D' || old == u'3' || old == u'6')
        nw = mark[0];
    else
        return Refuse(kMsgRenNeedsQuarter);
    // The same mark again undoes the tuplet: C with 3 gives '2', and '2' with 3 gives '2' again,
    // so it goes back to C; '2' with 6 gives '5', a triplet turned sextuplet.
    if (nw == old) nw = (old == u'2' || old == u'5') ? u'C' : u'D';
    text[static_cast<size_t>(t)] = nw;
    cm5.CurPos = GetCurOnpuNo();
    try {
        cm5.SetRen(std::u16string(1, nw));
        StaffRefresh();
    } catch (const std::out_of_range&) {
        // RefreshMusic moves the caret to the start, so it is saved and put back; the tuplet code
        // replaced one character, so the caret's position is still right.
        const int keep = SelStart;
        RefreshMusic();
        SelStart = keep;
        cm5.CurPos = GetCurOnpuNo();
    }
    EditResult r;
    r.changed = true;
    return r;
}

EditResult NoteEditor::SetSlur() {
    const int s = SelStart;
    if (s <= 0 || text.empty()) return Refuse(kMsgSlurAfterRest);
    const int t = TokenStartBefore(s);
    const char16_t code = text[static_cast<size_t>(t)];
    if (IsDigit(code)) return Refuse(kMsgSlurAfterRen);
    if (IsRest(code)) return Refuse(kMsgSlurAfterRest);
    // The tie carries the octave and name of the note it continues.
    int j = 0;
    // A tie token has no octave, so the scan back reaches the octave character of the last note; j
    // stays 0 when none lies at 1 or above, and index 0 counts only if it is an octave character.
    for (int i = s - 1; i >= 1; --i)
        if (IsOctaveChar(text[static_cast<size_t>(i)])) {
            j = i;
            break;
        }
    // Octave and name characters only, without the sharp, as RefreshMusic also gives ties.
    std::u16string tone = text.substr(static_cast<size_t>(j), 2);
    if (!IsOctaveChar(tone.empty() ? u'\0' : tone[0])) tone.clear();
    return InsOnpu(u"^", tone, u"^");
}

EditResult NoteEditor::DelOnpuBack(bool playing) {
    if (playing) return {};
    SelLength = 0;
    const int s = SelStart > static_cast<int>(text.size()) ? static_cast<int>(text.size()) : SelStart;
    if (s < 1) return {};
    // The erased span runs from the token's start to the caret, closing blank included.
    const int t = TokenStartBefore(s);
    return EraseToken(t, s);
}

EditResult NoteEditor::DelOnpuFore(bool playing) {
    if (playing) return {};
    SelLength = 0;
    const int n = static_cast<int>(text.size());
    const int s = SelStart < 0 ? 0 : SelStart;
    if (s >= n) return {};
    int e = n;
    for (int i = s + 1; i <= n - 1; ++i)
        if (IsOnpuKeyChar(text[static_cast<size_t>(i)])) {
            e = i;
            break;
        }
    return EraseToken(s, e);
}

EditResult NoteEditor::EraseToken(int from, int to) {
    text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    SelStart = from;
    cm5.CurPos = GetCurOnpuNo();
    cm5.Remove(cm5.CurPos + 1);
    cm5.CurPos = GetCurOnpuNo();
    StaffRefresh();
    EditResult r;
    r.changed = true;
    return r;
}

int NoteEditor::GetCurOnpuNo() const {
    int c = 0;
    const size_t end = SelStart < 0 ? 0 : std::min(static_cast<size_t>(SelStart), text.size());
    // Each token ends with one blank, so the blanks before the caret count the tokens before it:
    // caret 8 in "C中ド D中レ " gives 2.
    for (size_t i = 0; i < end; ++i)
        if (text[i] == u' ') ++c;
    return c;
}

void NoteEditor::FindOnpuPos(int No) {
    if (No == 0) {
        SelStart = 0;
        SelLength = 0;
        return;
    }
    int c = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u' ' && ++c == No) {
            SelStart = static_cast<int>(i + 1);
            SelLength = 0;
            return;
        }
    }
}

void NoteEditor::RefreshMusic() {
    cm5.RemoveALL();
    NoteReader rd(text);
    rd.gTextPos = 1;
    for (;;) {
        rd.gOnpu = OnpuRecord{};
        if (!rd.ReadOnpu()) break;
        const OnpuRecord& o = rd.gOnpu;
        cm5.Add(o.Oct + o.Name + o.Sharp, o.Len + o.Dot);
        // A token with ties becomes one staff note plus gTieCount "^" entries carrying its octave
        // and name.
        for (int k = 0; k < rd.gTieCount; ++k) cm5.Add(o.Oct + o.Name, u"^");
    }
    StaffRefresh();
}

void NoteEditor::StaffRefresh() {
    cm5.Refresh();
    FindOnpuPos(cm5.CurPos);
}

void NoteEditor::StaffRefreshCur() { FindOnpuPos(cm5.CurPos); }

void NoteEditor::CaretHome() {
    SelStart = 0;
    SelLength = 0;
    cm5.CurPos = GetCurOnpuNo();
    StaffRefreshCur();
}

void NoteEditor::CaretEnd() {
    SelStart = static_cast<int>(text.size());
    SelLength = 0;
    cm5.CurPos = GetCurOnpuNo();
    StaffRefreshCur();
}

void NoteEditor::CaretRight() {
    const int n = static_cast<int>(text.size());
    SelLength = 0;
    int p = SelStart < 0 ? 0 : (SelStart > n ? n : SelStart);
    // The caret first steps one character, then runs to the next token start or the end, so from a
    // token start it jumps to the next token.
    if (p < n) ++p;
    int i = p;
    while (i < n && !IsOnpuKeyChar(text[static_cast<size_t>(i)])) ++i;
    SelStart = i;
    cm5.CurPos = GetCurOnpuNo();
    StaffRefreshCur();
}

void NoteEditor::CaretLeft() {
    const int n = static_cast<int>(text.size());
    SelLength = 0;
    int p = SelStart < 0 ? 0 : (SelStart > n ? n : SelStart);
    if (p > 0) --p;
    int i = p;
    while (i >= 1 && (i >= n || !IsOnpuKeyChar(text[static_cast<size_t>(i)]))) --i;
    SelStart = i < 1 ? 0 : i;
    cm5.CurPos = GetCurOnpuNo();
    StaffRefreshCur();
}

int NoteEditor::txt_MouseDown() {
    const int n = static_cast<int>(text.size());
    if (SelStart >= n) {
        // A caret at or past the end puts the cursor after the last staff note; StaffRefreshCur
        // then places the caret from that cursor.
        cm5.CurPos = static_cast<int>(cm5.Count());
        StaffRefreshCur();
    } else if (SelStart <= 0) {
        cm5.CurPos = 0;
        StaffRefreshCur();
    } else {
        int i = SelStart;
        while (i > 0 && !IsOnpuKeyChar(text[static_cast<size_t>(i)])) --i;
        SelStart = i;
        SelLength = 0;
        const int pos = SelStart + 1;
        cm5.CurPos = GetCurOnpuNo();
        StaffRefreshCur();
        return pos;
    }
    return SelStart + 1;
}

void NoteEditor::ExtendSelectionToBlank() {
    if (SelLength <= 0) return;
    // The search starts at the last selected character, so a selection already ending in a blank
    // stays as it is; with no blank after it nothing changes.
    const size_t from = static_cast<size_t>(SelStart + SelLength - 1);
    const size_t b = text.find(u' ', from);
    if (b == std::u16string::npos) return;
    SelLength = static_cast<int>(b + 1) - SelStart;
}

}  // namespace fonel
