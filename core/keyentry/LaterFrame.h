#pragma once
// The frame of the later key-text writers (Type-T .. Type-AC, Type-AD .. Type-AM, Type-S).
//
// Their handsets store a melody as events (one note or rest each); a token of the
// note text may take several events (a dotted whole as a whole and a half rest, a
// tie as further events). One run reads the note text token by token:
//
//   Start()                          tables, starting state, leading cells
//   per token:
//     limit test (before or after the read, or none)
//     ReadOnpu
//     gRepeatCount := 1, gNextLen := ""; FitLength()
//     ties: gRepeatCount *= gTieCount + 1
//     BeforeEvents()
//     for gLoopIdx = 1 .. gRepeatCount:
//       from the second event on, gOnpu.Len := gNextLen when it is not empty
//       event counter + 1 (cellCount); WriteEvent(); SavePrevOnpu; AfterEvent()
//   End()
//
// How a family plugs in: derive from LaterWriter, pass the note text, the limit
// and where it is tested to the constructor, override FitLength and WriteEvent
// (and Start, BeforeEvents, AfterEvent, End where the family needs them), and
// give the writer function as
//
//   KeyTextResult MakeKeyTextTypeXX(std::u16string_view t) { TypeXX w(t); return w.Run(); }
//
// Inside the hooks the family works on the run state of KeyTextRun: rd (the
// token reader with gOnpu, gPrevOnpu, gTieCount), gKeyText, gRepeatCount,
// gNextLen, gLoopIdx, gWorkStr, cellCount (the event counter), and reports
// through Error() (a conversion error: "変換エラー！" in the window).
// A length or pitch that a family's list lacks never steps from -1: the family
// keeps its current index, writes no step cell and calls Error().
#include <span>
#include <string>
#include <string_view>

#include "keyentry/KeyText.h"
#include "keyentry/WriterFrame.h"

namespace fonel {

// One row of a family's length-fitting table, looked up with gOnpu.Len & gOnpu.Dot.
struct LaterFit {
    enum Dot { Keep, Clear, Set };
    static constexpr char16_t kNoLater = u'\uFFFF';  // later: make gNextLen empty

    std::u16string_view token;  // code & dot, e.g. u"A."
    int events;                 // gRepeatCount
    char16_t first = 0;         // code of the first event; 0 keeps the read code
    char16_t later = 0;         // gNextLen; 0 keeps what the preset gave
    Dot dot = Keep;
};

// Presses of an octave key that cycles through five places, [from][to] by
// octave index 低 中 高 (Type-Z, Type-AC).
inline constexpr int kFivePlaceOctaveMoves[3][3] = {{0, 1, 2}, {4, 0, 1}, {3, 4, 0}};

class LaterWriter : public KeyTextRun {
public:
    enum class LimitTest { None, BeforeRead, AfterRead };

    // One complete run over the note text.
    KeyTextResult Run();

protected:
    // BeforeRead: a token is begun only while fewer than `limit` events are
    // written. AfterRead: the token just read is dropped once more than `limit`
    // events are written.
    LaterWriter(std::u16string_view noteText, int limit, LimitTest test = LimitTest::BeforeRead,
                bool countRepeats = false);
    virtual ~LaterWriter() = default;

    virtual void Start() {}
    virtual void FitLength() = 0;
    virtual void BeforeEvents() {}
    virtual void WriteEvent() = 0;
    virtual void AfterEvent() {}
    virtual void End() {}

    // --- helpers shared by the families ---

    // gNextLen from the read code: a note "A".."E" gives its rest (code + 5), a
    // code from "2" to lastTuplet gives "J", anything else "".
    void PresetNextLen(char16_t lastTuplet = u'6');
    // gNextLen := code + 5 when the code lies before "F" (character order).
    void PresetNextLenBelowF();
    // Applies the row matching gOnpu.Len & gOnpu.Dot; false when none matches.
    bool ApplyFit(std::span<const LaterFit> rows);
    static const LaterFit* FindFit(std::span<const LaterFit> rows, std::u16string_view token);

    std::u16string LenKey() const { return rd.gOnpu.Len + rd.gOnpu.Dot; }
    // "A".."E" or "0".."9".
    bool IsNoteEvent() const;
    // "F".."J" or "\"..grave accent (which takes in "^" read as a token).
    bool IsRestEvent() const;
    // The note code of a rest code: "F".."J" minus 5, "\"..grave accent minus 42.
    static char16_t NoteCodeOf(char16_t code, bool tupletRests = true);

    // Index of key in list, -1 when absent.
    static int IndexOf(std::span<const std::u16string_view> list, std::u16string_view key);

    // Appends glyphs as one padded cell; empty glyphs write nothing.
    void AddGlyphs(std::u16string_view glyphs);
    // count 0: nothing; 1: key; more: key × count. Below 0 is reported.
    void AddPresses(std::u16string_view key, long count);
    // A step of d on a list: d > 0 presses `up` d times, d < 0 `down` -d times.
    void AddStep(std::u16string_view up, std::u16string_view down, long d);
    // Cells of every family that closes an event with "→".
    void AddArrow() { AddGlyphs(u"→"); }

    // The digit key of a note name: ド "１" .. シ "７"; "" when it is none.
    static std::u16string DigitKey(std::u16string_view name);
    // Semitone 0..11 of gOnpu (-1 for a pitch the grammar lacks, such as ミ#).
    int SemitoneOfOnpu() const { return Semitone(rd.gOnpu.Name, rd.gOnpu.Sharp); }

private:
    int limit_;
    LimitTest test_;
};

}  // namespace fonel
