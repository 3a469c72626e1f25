// PmailDX melodies: the writer's bytes and the reader's tables.
#include <gtest/gtest.h>

#include "FormatsTestUtil.h"
#include "formats/PmailDX.h"
#include "platform/Mime.h"

using namespace fonel;
using namespace fonel::test;

// Each case encodes note text at a tempo and compares every output byte in hex. The cases with
// empty text show the tempo alone: the first byte is the tempo class and FF ends the data even
// with no notes. The boundaries are 65 giving class 0 and 65.5 giving class 1, so the tempo is not
// rounded to a whole number before it is classed. Likewise 140 is the top of class 4 and 141
// starts class 5.
TEST(FormatsPmailDX, Writer) {
    struct Case {
        const char* name;
        const char* text;
        double tempo;
        const char* bytes;
    };
    const std::vector<Case> cases = {
        {"worked example: repeated length omitted, dotted always carried", "C中ド C中レ C.中ミ D低ソ# ", 100,
         "03 84 08 09 83 0A 86 45 FF"},
        {"two dotted quarters carry 83 each", "C.中ド C.中ド ", 100, "03 83 08 83 08 FF"},
        {"a quarter triplet rest", "\\ ", 100, "03 C0 00 FF"},
        {"rests keep the length of their note code", "C中ド H G. ", 100, "03 84 08 00 81 00 FF"},
        {"a tied note loses its tie", "C中ド ^ C中レ ", 100, "03 84 08 09 FF"},
        {"every octave: 低ド 1, 中シ 14, 高シ 21, 高ラ# 54", "E低ド E中シ E高シ E高ラ# ", 100,
         "03 88 01 0E 15 54 FF"},
        {"tuplets 2 5 3 6", "2中ド 5中ド 3中ド 6中ド ", 100, "03 C0 08 C2 08 C4 08 C6 08 FF"},
        {"A. and E.", "A.中ド E.中ド ", 100, "03 7F 08 87 08 FF"},
        {"tempo 65 is class 0", "", 65, "00 FF"},
        {"tempo 65.5 is class 1", "", 65.5, "01 FF"},
        {"tempo 85 is class 2", "", 85, "02 FF"},
        {"tempo 140 is class 4", "", 140, "04 FF"},
        {"tempo 141 is class 5", "", 141, "05 FF"},
        {"a dotted tuplet is written as the nearest length (2. is C)", "2.中ド ", 100, "03 84 08 FF"},
    };
    // Both ok and the bytes are checked, so a case fails if the writer gives the right bytes but
    // still reports failure.
    for (const auto& c : cases) {
        const auto r = EncodePmailDX(U(c.text), c.tempo);
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(Hex(r.bytes), c.bytes) << c.name;
    }
}

// There are two outcomes when a length has no code of its own. A dotted tuplet is written as a
// plain length of the same duration, with no warning. A token that is no length at all stops the
// writer.
TEST(FormatsPmailDX, LengthsItCannotCarry) {
    // A dotted tuplet has a plain length of the same duration: no warning.
    const auto dotted = EncodePmailDX(U("C中ド 3.中レ 6.中ミ "), 100);
    EXPECT_TRUE(dotted.ok);
    EXPECT_TRUE(dotted.warnings.empty());
    // 3. comes out as 86, the code D takes in the Writer's worked example, and 6. comes out as 88,
    // the code E takes in the octave case.
    EXPECT_EQ(Hex(dotted.bytes), "03 84 08 86 09 88 0A FF");

    // Not a length at all: no end byte, and the caller learns which token.
    const auto bad = EncodePmailDX(U("C中ド K中レ "), 100);
    // The writer stops at K中レ: the bytes keep the tempo and the first note but get no FF. ok is
    // false and the UnknownLength warning names the cause.
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(Hex(bad.bytes), "03 84 08");
    EXPECT_TRUE(bad.HasWarning(FormatWarning::UnknownLength));
}

// Each case reads raw bytes, with no base64, and checks the tempo, the text and ok. Classes map
// back to 60, 70, 80, 100, 120 and 160 for classes 0 to 5. Any class above 5 reads as 120.
TEST(FormatsPmailDX, Reader) {
    struct Case {
        const char* name;
        const char* bytes;
        int tempo;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"worked example", "03 84 08 09 83 0A 86 45 FF", 100, "C中ド C中レ C.中ミ D低ソ# "},
        {"class 0 and the triplet rest", "00 C0 00 FF", 60, "\\ "},
        {"class 1 .. 5", "01 FF", 70, ""},
        {"class 2", "02 FF", 80, ""},
        {"class 4", "04 FF", 120, ""},
        {"class 5", "05 FF", 160, ""},
        {"a class above 5 reads as 120", "09 84 08 FF", 120, "C中ド "},
        {"dotted rest", "03 85 00 FF", 100, "I. "},
        {"tuplet rests", "03 C2 00 C4 00 C6 00 FF", 100, "_ ] ` "},
        {"ミ# and シ# read as the next natural", "03 84 43 4A 51 47 4E 55 FF", 100,
         "C低フ C中フ C高フ C中ド C高ド C高シ "},
        {"older sharp codes", "03 84 22 25 29 2C 30 2F FF", 100,
         "C低ド# C低フ# C中ド# C中フ# C高ド# C高ド# "},
        {"older 高ミ# and 高シ# read as the next natural", "03 84 32 36 FF", 100, "C高フ C高シ "},
        {"other bytes give nothing", "03 84 16 40 3F 56 08 FF", 100, "C中ド "},
        {"a pitch before any length gives nothing", "03 08 84 09 FF", 100, "C中レ "},
        {"no FF: read to the end", "03 84 08 09", 100, "C中ド C中レ "},
        {"bytes after FF are not read", "03 84 08 FF 09", 100, "C中ド "},
    };
    for (const auto& c : cases) {
        const auto m = DecodePmailDXBytes(HexBytes(c.bytes));
        EXPECT_EQ(m.tempo, c.tempo) << c.name;
        EXPECT_EQ(Utf8(m.text), c.text) << c.name;
        // ok is expected exactly when the case's text is non-empty. So data holding only a tempo
        // class and FF reads as not ok, yet still reports its tempo.
        EXPECT_EQ(m.ok, *c.text != '\0') << c.name;
        // Every case, including the ones that drop bytes, must still give only note-text tokens.
        EXPECT_TRUE(IsFormatNoteText(m.text)) << c.name;
    }
}

// First the worked example goes through base64 and back. Then three inputs that base64 cannot
// decode must each give empty text, no tempo and the kBase64DecodeFailed message.
TEST(FormatsPmailDX, Base64) {
    const auto r = EncodePmailDX(U("C中ド C中レ C.中ミ D低ソ# "), 100);
    const auto m = DecodePmailDX(Base64Encode(r.bytes));
    EXPECT_EQ(Utf8(m.text), "C中ド C中レ C.中ミ D低ソ# ");
    for (const char16_t* text : {u"", u"****", u"=\r\n"}) {
        const auto bad = DecodePmailDX(text);
        EXPECT_FALSE(bad.ok);
        EXPECT_TRUE(bad.text.empty());
        EXPECT_FALSE(bad.tempo.has_value());
        EXPECT_EQ(bad.message, kBase64DecodeFailed);
    }
}
