// Type-R: the pitch key pressed once or more for octave and sharp as in
// Type-A, then the length key "０" up to three times; rests are "９". The
// handset has no low octave, no sixteenths and no ties: ties are rests.
#include "keyentry/WriterFrame.h"
#include "keyentry/WritersAtoR.h"

namespace fonel {
namespace {

constexpr LenRow kTypeRRows[] = {
    {u"A.", 2, u'A', false, u'G', false}, {u"B.", 2, u'B', false, u'H', false},
    {u"C.", 2, u'C', false, u'I', false}, {u"D.", 1, u'D', false, 0, false},
    {u"E", 1, u'D', false, 0, false},     {u"E.", 1, u'D', false, 0, false},
    {u"F.", 2, u'F', false, u'G', false}, {u"G.", 2, u'G', false, u'H', false},
    {u"H.", 2, u'H', false, u'I', false}, {u"I.", 1, u'I', false, 0, false},
    {u"J", 1, u'I', false, 0, false},     {u"J.", 1, u'I', false, 0, false},
    {u"2", 1, u'D', false, 0, false},     {u"3", 1, u'D', false, 0, false},
    {u"5", 1, u'D', false, 0, false},     {u"6", 1, u'D', false, 0, false},
    {u"\\", 1, u'I', false, 0, false},    {u"]", 1, u'I', false, 0, false},
    {u"_", 1, u'I', false, 0, false},     {u"`", 1, u'I', false, 0, false},
};

class TypeR : public OlderFamily {
public:
    TypeR() {
        limit = 36;
        multiplyTies = false;
    }
    void Start(KeyTextRun& r) override { r.rd.gPrevOnpu.Len = u"D"; }
    void LookupLength(KeyTextRun& r) override {
        const char16_t c = r.Code();
        if (c != 0 && c < u'F') r.gNextLen = std::u16string(1, RestCodeOf(c));
        ApplyLenRow(r, kTypeRRows);
        // Ties are written as rests of the note's (first cell's) length.
        const char16_t first = r.Code();
        tieRest_ = IsNoteCode(first) ? RestCodeOf(first) : (IsRestLetter(first) ? first : u'\0');
    }
    void Pass(KeyTextRun& r) override {
        auto& o = r.rd.gOnpu;
        const char16_t c = r.Code();
        if (IsRestLetter(c)) return Rest(r, c, true);
        if (!IsNoteCode(c)) return r.Error(u"unknown length code " + o.Len);
        std::u16string suffix;
        const bool sharp = o.Sharp == u"#";
        if (o.Oct == u"低") {
            // No low octave: the note is a rest of its length, after the
            // cursor a note of the same name takes like any other.
            if (o.Name == r.rd.gPrevOnpu.Name) r.AddCell(u"→");
            return Rest(r, RestCodeOf(c), true);
        }
        if (o.Oct == u"中")
            suffix = sharp ? u"×２" : u"";
        else if (o.Oct == u"高")
            suffix = sharp ? u"×４" : (IsMiOrShi(o.Name) ? u"×２" : u"×３");
        else
            return r.Error(u"unknown octave " + o.Oct);
        const std::u16string label = KeyLabelOf(o.Name);
        if (label.empty()) return r.Error(u"unknown note name " + o.Name);
        if (o.Name == r.rd.gPrevOnpu.Name) r.AddCell(u"→");
        r.AddCell(label + suffix);
        LengthCell(r, c);
    }
    void AfterNote(KeyTextRun& r) override {
        // One rest per tie, after the token's own cells; they are not counted.
        if (r.rd.gTieCount <= 0) return;
        if (!tieRest_) return r.Error(u"tie after " + r.rd.gOnpu.Len);
        for (int t = 0; t < r.rd.gTieCount; ++t) {
            Rest(r, tieRest_, false);
            r.rd.SavePrevOnpu();
        }
    }

private:
    // A rest cell "９" and its length cell. Rests of separate tokens are kept
    // apart by "→"; a tie's rest needs it only right after a bare "９".
    static void Rest(KeyTextRun& r, char16_t code, bool ownToken) {
        r.rd.gOnpu.Name = u"0";
        const bool sep = ownToken ? r.rd.gPrevOnpu.Name == u"0" : r.LastCellTrimmed() == u"９";
        if (sep) r.AddCell(u"→");
        r.AddCell(u"９");
        LengthCell(r, code);
    }
    static void LengthCell(KeyTextRun& r, char16_t c) {
        switch (IsRestLetter(c) ? NoteCodeOfRest(c) : c) {
            case u'A': r.AddCell(u"０×３"); break;
            case u'B': r.AddCell(u"０×２"); break;
            case u'C': r.AddCell(u"０"); break;
            default: break;  // an eighth is the default length
        }
    }
    char16_t tieRest_ = 0;
};

}  // namespace

KeyTextResult MakeKeyTextTypeR(std::u16string_view t) {
    TypeR f;
    return RunOlderWriter(t, f);
}

}  // namespace fonel
