// Checks every family writer must pass, run over every index MakeKeyText
// handles: whole five-character cells, the same output for the same input,
// the limit (the note after it is not written, the last one before it is
// written whole) and the answer for an empty text.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "KeyTextTestUtil.h"
#include "keyentry/HandsetTypeTable.h"
#include "keyentry/MakeKeyText.h"

namespace fonel {
namespace {

// Families whose empty note text gives something other than an empty key text
// (index -> cells as CellsOf shows them).
const std::map<int, std::string> kEmptyAnswer = {{33, "クリア"}};

// Families that write every valid melody without a conversion error. Not in
// it: Type-T (a quarter triplet has no length key), Type-U (no eighth
// sextuplet), Type-W (no place for a tied tuplet's rest), Type-X, Type-AA and
// Type-AB (no dotted sixteenth rest for a tied quarter triplet).
const std::set<int> kErrorFreeOnValidText = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                             13, 14, 16, 18, 19, 20, 31, 32, 33, 34, 35,
                                             36, 37, 38, 39, 40, 15, 17, 23, 26, 27, 30};

// Families whose handset area ends inside a long note (Type-O: 54 steps
// between notes, a note stops at 55), so the last note may be cut.
const std::set<int> kMayStopInsideNote = {16};

std::vector<int> HandledFamilies() {
    std::vector<int> out;
    for (int i = kFirstFamilyIndex; i <= kLastFamilyIndex; ++i)
        if (HasKeyTextWriter(i)) out.push_back(i);
    return out;
}

// The note text of the first k tokens of text.
std::u16string FirstTokens(const std::u16string& text, size_t k) {
    size_t pos = 0;
    for (size_t i = 0; i < k && pos < text.size(); ++i) pos = text.find(u' ', pos) + 1;
    return text.substr(0, pos);
}

TEST(KeyTextFamilies, AllOfThisGroupAreHandled) {
    for (int i : kErrorFreeOnValidText) EXPECT_TRUE(HasKeyTextWriter(i)) << "index " << i;
}

TEST(KeyTextFamilies, EmptyTextGivesTheFamilysAnswer) {
    for (int i : HandledFamilies()) {
        KeyTextResult r = MakeKeyText(i, u"");
        auto it = kEmptyAnswer.find(i);
        EXPECT_EQ(test::CellsOf(r.text), it == kEmptyAnswer.end() ? "" : it->second) << "index " << i;
        EXPECT_FALSE(r.truncated) << "index " << i;
        EXPECT_FALSE(r.HasConversionError()) << "index " << i;
    }
}

TEST(KeyTextFamilies, WholeCellsDeterministicAndLimited) {
    for (unsigned seed : {1u, 7u, 42u}) {
        const std::u16string melody = FromUtf8(test::MakeMelody(600, seed));
        const size_t tokens = static_cast<size_t>(std::count(melody.begin(), melody.end(), u' '));
        for (int i : HandledFamilies()) {
            SCOPED_TRACE("index " + std::to_string(i) + " seed " + std::to_string(seed));
            KeyTextResult r = MakeKeyText(i, melody);
            EXPECT_TRUE(test::WholeCells(r.text));
            EXPECT_TRUE(MakeKeyText(i, melody).text == r.text) << "not deterministic";
            if (kErrorFreeOnValidText.count(i)) {
                EXPECT_FALSE(r.HasConversionError()) << test::CellsOf(r.text).substr(0, 200);
            }
            if (!r.truncated) continue;
            // The text written is all of the first k tokens, written whole and
            // unstopped, and token k + 1 adds nothing.
            size_t k = 1;
            while (k < tokens && MakeKeyText(i, FirstTokens(melody, k)).text != r.text) ++k;
            ASSERT_LT(k, tokens) << "no first tokens of the melody give the truncated text";
            if (!kMayStopInsideNote.count(i)) {
                EXPECT_FALSE(MakeKeyText(i, FirstTokens(melody, k)).truncated) << "k " << k;
            }
            KeyTextResult more = MakeKeyText(i, FirstTokens(melody, k + 1));
            EXPECT_TRUE(more.text == r.text) << "token after the limit was written, k " << k;
            EXPECT_TRUE(more.truncated) << "k " << k;
        }
    }
}

}  // namespace
}  // namespace fonel
