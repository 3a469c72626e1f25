/*
 * Runs the shared token-by-token loop of the later writers and gives them helpers for length
 * tables, event codes and key cells. Run fixes the order of the hooks. The hooks and helpers meet
 * only through the run state, chiefly rd.gOnpu, gRepeatCount and gNextLen, which FitLength and the
 * presets set before the event loop reads them.
 */
#include "keyentry/LaterFrame.h"

namespace fonel {

LaterWriter::LaterWriter(std::u16string_view noteText, int limit, LimitTest test, bool countRepeats)
    : KeyTextRun(noteText, countRepeats), limit_(limit), test_(test) {}

KeyTextResult LaterWriter::Run() {
    Start();
    for (;;) {
        if (test_ == LimitTest::BeforeRead && cellCount >= limit_) {
            // cellCount already counts every written event, so the stop falls on the next unread
            // token, and a truncation is reported only when text remains.
            if (TextLeft()) Truncate(rd.gTextPos);
            break;
        }
        // Saved before the read so that an AfterRead stop can point back to where the token just
        // read began.
        tokenStart = rd.gTextPos;
        if (!rd.ReadOnpu()) break;
        // The test sees only earlier tokens' events. Those stay written even past the limit, and
        // only this token is dropped.
        if (test_ == LimitTest::AfterRead && cellCount > limit_) {
            Truncate(tokenStart);
            break;
        }
        gRepeatCount = 1;
        gNextLen.clear();
        FitLength();
        // Example: FitLength gives 2 events and the token is tied once, so 2 * (1 + 1) = 4 events.
        if (rd.gTieCount > 0) gRepeatCount *= rd.gTieCount + 1;
        BeforeEvents();
        // Fixed here, so a hook that changes gRepeatCount inside the loop does not change how many
        // events are written.
        const int events = gRepeatCount;
        for (gLoopIdx = 1; gLoopIdx <= events; ++gLoopIdx) {
            if (gLoopIdx >= 2 && !gNextLen.empty()) rd.gOnpu.Len = gNextLen;
            ++cellCount;
            WriteEvent();
            rd.SavePrevOnpu();
            AfterEvent();
        }
    }
    End();
    return Finish();
}

void LaterWriter::PresetNextLen(char16_t lastTuplet) {
    const char16_t c = Code();
    // Example: "C" gives "H"; "3" gives "J" with the default lastTuplet "6"; "7" gives "".
    if (c >= u'A' && c <= u'E')
        gNextLen = std::u16string(1, static_cast<char16_t>(c + 5));
    else if (c >= u'2' && c <= lastTuplet)
        gNextLen = u"J";
    else
        gNextLen.clear();
}

void LaterWriter::PresetNextLenBelowF() {
    const char16_t c = Code();
    // In character order the digits also lie below "F", so "2" gives "7". A code of 0 clears
    // gNextLen.
    if (c != 0 && c < u'F')
        gNextLen = std::u16string(1, static_cast<char16_t>(c + 5));
    else
        gNextLen.clear();
}

const LaterFit* LaterWriter::FindFit(std::span<const LaterFit> rows, std::u16string_view token) {
    for (const LaterFit& row : rows)
        if (row.token == token) return &row;
    return nullptr;
}

bool LaterWriter::ApplyFit(std::span<const LaterFit> rows) {
    const LaterFit* row = FindFit(rows, LenKey());
    if (!row) return false;
    gRepeatCount = row->events;
    if (row->first) rd.gOnpu.Len = std::u16string(1, row->first);
    if (row->later == LaterFit::kNoLater)
        gNextLen.clear();
    else if (row->later)
        gNextLen = std::u16string(1, row->later);
    if (row->dot == LaterFit::Clear) rd.gOnpu.Dot.clear();
    if (row->dot == LaterFit::Set) rd.gOnpu.Dot = u".";
    return true;
}

bool LaterWriter::IsNoteEvent() const {
    const char16_t c = Code();
    return (c >= u'A' && c <= u'E') || (c >= u'0' && c <= u'9');
}

bool LaterWriter::IsRestEvent() const {
    const char16_t c = Code();
    return (c >= u'F' && c <= u'J') || (c >= 0x5C && c <= 0x60);
}

char16_t LaterWriter::NoteCodeOf(char16_t code, bool tupletRests) {
    if (code >= u'F' && code <= u'J') return static_cast<char16_t>(code - 5);
    // Example: "G" gives "B"; 0x5C gives "2" and 0x60 gives "6".
    if (tupletRests && code >= 0x5C && code <= 0x60) return static_cast<char16_t>(code - 42);
    return code;
}

int LaterWriter::IndexOf(std::span<const std::u16string_view> list, std::u16string_view key) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == key) return static_cast<int>(i);
    return -1;
}

void LaterWriter::AddGlyphs(std::u16string_view glyphs) {
    if (!glyphs.empty()) AddCell(glyphs);
}

void LaterWriter::AddPresses(std::u16string_view key, long count) {
    if (count == 0) return;
    AddKeyCount(key, count);  // reports a count below zero
}

void LaterWriter::AddStep(std::u16string_view up, std::u16string_view down, long d) {
    if (d > 0) AddPresses(up, d);
    if (d < 0) AddPresses(down, -d);
}

std::u16string LaterWriter::DigitKey(std::u16string_view name) {
    for (int i = 0; i < 7; ++i)
        if (name == kNoteNames[i]) return std::u16string(1, static_cast<char16_t>(u'１' + i));
    return {};
}

}  // namespace fonel
