/*
 * Tests the foundation pieces the editor is built on. These are the note-text reader's token
 * stepping, tie and repeat counts and play hook; the note-text character classes; the keyboard
 * tables under each scheme; tempo units and timer intervals; the settings lists; and CP932 round
 * trips. Each test builds its object directly and checks it against a worked table, so a new edge
 * case is usually one more table row.
 */
#include <gtest/gtest.h>

#include <set>

#include "melody/KeyTables.h"
#include "melody/NoteReader.h"
#include "platform/Cp932.h"
#include "platform/Ustr.h"
#include "shell/SettingsLists.h"
#include "shell/Tempo.h"

using namespace fonel;

// Each case reads `reads` tokens from a fresh reader whose record starts as `before`, then checks
// only the last read. Positions are 1-based: in "C中ド ^ ^ D中レ " the first read also swallows both
// ties, so gTextPos is 9, the start of D at index 8. After the last token it is the length plus
// one (13).
TEST(NoteReader, EdgeCases) {
    struct Case {
        const char* name;
        std::u16string text;
        bool playing, countRepeats;
        OnpuRecord before;  // record state before the read
        int reads;          // read this many tokens, check the last
        bool ok;
        OnpuRecord want;
        int ties, repeats, posAfter;
    };
    const OnpuRecord none{};
    // A rest or a leading tie keeps the pitch of the record before it and clears its dot ("leading
    // tie" keeps 高シ, drops "."). Equal notes count as repeats only when their tie counts also
    // match.
    const Case cases[] = {
        {"empty", u"", false, false, none, 1, false, none, 0, 0, 1},
        {"two ties",
         u"C中ド ^ ^ D中レ ",
         false,
         false,
         none,
         1,
         true,
         {u"C", u"中", u"ド", u"", u""},
         2,
         0,
         9},
        {"after ties",
         u"C中ド ^ ^ D中レ ",
         false,
         false,
         none,
         2,
         true,
         {u"D", u"中", u"レ", u"", u""},
         0,
         0,
         13},
        {"rest keeps pitch",
         u"C高ミ H ",
         false,
         false,
         none,
         2,
         true,
         {u"H", u"高", u"ミ", u"", u""},
         0,
         0,
         7},
        {"dotted rest", u"F. ", false, false, none, 1, true, {u"F", u"", u"", u"", u"."}, 0, 0, 4},
        {"dotted sharp", u"E.低ソ# ", false, false, none, 1, true, {u"E", u"低", u"ソ", u"#", u"."}, 0, 0, 7},
        {"leading tie",
         u"^ C中ド ",
         false,
         false,
         {u"X", u"高", u"シ", u"", u"."},
         1,
         true,
         {u"^", u"高", u"シ", u"", u""},
         0,
         0,
         3},
        {"after leading tie",
         u"^ C中ド ",
         false,
         false,
         none,
         2,
         true,
         {u"C", u"中", u"ド", u"", u""},
         0,
         0,
         7},
        {"repeats while playing",
         u"E中ド E中ド E中ド D中レ ",
         true,
         true,
         none,
         1,
         true,
         {u"E", u"中", u"ド", u"", u""},
         0,
         2,
         13},
        {"repeat needs equal ties",
         u"C中ド ^ C中ド ^ C中ド ",
         true,
         true,
         none,
         1,
         true,
         {u"C", u"中", u"ド", u"", u""},
         1,
         1,
         13},
        {"no repeats unless playing",
         u"E中ド E中ド ",
         false,
         true,
         none,
         1,
         true,
         {u"E", u"中", u"ド", u"", u""},
         0,
         -1,
         5},
        {"no repeats unless counting",
         u"E中ド E中ド ",
         true,
         false,
         none,
         1,
         true,
         {u"E", u"中", u"ド", u"", u""},
         0,
         -1,
         5},
        {"no final blank", u"C中ド", false, false, none, 1, true, {u"C", u"中", u"ド", u"", u""}, 0, 0, 5},
        {"past no final blank",
         u"C中ド",
         false,
         false,
         none,
         2,
         false,
         {u"C", u"中", u"ド", u"", u""},
         0,
         0,
         5},
    };
    for (const Case& c : cases) {
        NoteReader r(c.text);
        r.gPlaying = c.playing;
        r.gCountRepeats = c.countRepeats;
        r.gOnpu = c.before;
        r.gTokRepeat = -1;  // marks "left as it was"
        bool ok = false;
        for (int i = 0; i < c.reads; ++i) ok = r.ReadOnpu();
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(r.gOnpu, c.want) << c.name;
        EXPECT_EQ(r.gTieCount, c.ties) << c.name;
        // Left as it was unless playback counts repeats.
        EXPECT_EQ(r.gTokRepeat, c.playing && c.countRepeats ? c.repeats : -1) << c.name;
        EXPECT_EQ(r.gTextPos, c.posAfter) << c.name;
    }
}

// The reader must advance on any malformed text. Each text is far shorter than the cap of 100
// reads, so a reader stuck on one spot would run to the cap and fail the length bound.
TEST(NoteReader, NeverLoopsOnBrokenText) {
    const std::u16string texts[] = {u"  ",    u"^^^^",       u"C",           u"C.",    u"C中",
                                    u"#### ", u"A.高ド#^ ^", u"\\ ] _ ` ^ ", u" . . ."};
    for (const auto& t : texts) {
        NoteReader r(t);
        int n = 0;
        while (r.ReadOnpu() && n < 100) ++n;
        EXPECT_LE(n, static_cast<int>(t.size())) << ToUtf8(t);
    }
}

// The hook fires while playing with gTextPos at the token's first character. C at index 0 gives 1
// and D at index 4 gives 5.
TEST(NoteReader, PlayHookSeesTokenStart) {
    std::u16string t = u"C中ド D中レ ";
    NoteReader r(t);
    r.gPlaying = true;
    std::vector<int> starts;
    r.onPlayPosition = [&](NoteReader& rr) { starts.push_back(rr.gTextPos); };
    while (r.ReadOnpu()) {}
    EXPECT_EQ(starts, (std::vector<int>{1, 5}));
}

// Length codes and rest codes both count as key characters; RestCodeOf maps a note length code to
// its rest code. Sixteenths gives C with a dot as 6, a quarter of 4 sixteenths plus half. The ']'
// and '`' codes give fractional lengths of 4/3 and 4/6.
TEST(NoteText, CharacterClasses) {
    for (char16_t c : std::u16string(u"^ABCDEFGHIJKLMNO23456\\]_`"))
        EXPECT_TRUE(IsOnpuKeyChar(c)) << static_cast<int>(c);
    for (char16_t c : std::u16string(u" P1789#.中ド")) EXPECT_FALSE(IsOnpuKeyChar(c)) << static_cast<int>(c);
    EXPECT_TRUE(IsOctaveChar(u'低'));
    EXPECT_FALSE(IsOctaveChar(u'ド'));
    EXPECT_EQ(RestCodeOf(u'C'), u'H');
    EXPECT_EQ(RestCodeOf(u'2'), u'\\');
    EXPECT_EQ(RestCodeOf(u'6'), u'`');
    EXPECT_DOUBLE_EQ(Sixteenths(u'C', true), 6);
    EXPECT_DOUBLE_EQ(Sixteenths(u']'), 4.0 / 3);
    EXPECT_DOUBLE_EQ(Sixteenths(u'`'), 4.0 / 6);
    for (char16_t c : std::u16string(u"FGHIJ\\]_`")) EXPECT_TRUE(IsRestCode(c)) << static_cast<int>(c);
    for (char16_t c : std::u16string(u"^ABCDE2356")) EXPECT_FALSE(IsRestCode(c)) << static_cast<int>(c);
}

// SetScheme rewrites KeyCode in gKeyTable in place, so entry 7 answers to 'Q' by default and 'W'
// under scheme 1. Captions and tags are read from the table as it stands after the last SetScheme.
TEST(KeyTables, SchemesRewriteKeyCodes) {
    NoteKeyboard k;
    EXPECT_EQ(k.FindByKeyCode('Q'), 7);
    EXPECT_EQ(k.NaturalPanelCaption(0, 0), u"ド c1");
    EXPECT_EQ(k.SharpPanelCaption(0, 2), u"sQ");
    EXPECT_EQ(k.TieCaption(), u"⌒ ﾀｲ ｽﾗｰ 0");
    k.SetScheme(1);
    EXPECT_EQ(k.gKeyTable[7].KeyCode, 'W');
    EXPECT_EQ(k.gKeyTable[11].KeyCode, 'U');
    EXPECT_EQ(k.LenButtonCaption(0), u"0");
    EXPECT_EQ(k.TieTag(), u"Z");
    k.SetScheme(2);
    EXPECT_EQ(k.gKeyTable[9].KeyCode, 'F');
    EXPECT_EQ(k.FindByKeyCode('C'), 0) << "a shared key code finds the natural";
    // Length button 5 has an empty caption under every scheme, so the loop checks all three
    // schemes.
    for (int s = 0; s < 3; ++s) {
        k.SetScheme(s);
        EXPECT_EQ(k.LenButtonCaption(5), u"");
    }
    EXPECT_EQ(k.gKeyTable[10].OnpuNo[2], 32);
    EXPECT_EQ(k.gKeyTable[8].KeyLabel, u"２");
}

// The unit is the seconds of one sixteenth: 60 / 100 / 4 = 0.15 for tempo 100 with C. A D at the
// same tempo doubles it to 0.3, and its stored tempo halves to 50.
TEST(Tempo, WorkedTable) {
    struct Case {
        int tempo;
        const char16_t* note;
        double unit;
        double stored;
        long k0, k15, k20;
    };
    const Case cases[] = {
        // sixteenth-note intervals: the nominal length at 15, 49/44 of it at
        // 0, 7/12 at 20 (87.5 rounds to 88)
        {100, u"C", 0.15, 100, 167, 150, 88},         {150, u"C", 0.1, 150, 111, 100, 58},
        {100, u"D", 0.3, 50, 334, 300, 175},          {40, u"A.", 0.0625, 240, 69, 62, 36},
        {240, u"E", 0.25, 60, 278, 250, 146},         {100, u"E", 0.6, 25, -1, -1, -1},
        {240, u"A.", 0.0104166666, 1440, -1, -1, -1}, {52, u"C", 60.0 / 52 / 4, 52, -1, -1, -1},
    };
    for (const Case& c : cases) {
        int d = OnpuList()[FindListText(OnpuList(), c.note)].data;
        double unit = CalcTenpoUnit(c.tempo, d);
        EXPECT_NEAR(unit, c.unit, 1e-9) << c.tempo;
        EXPECT_EQ(StoredTempo(c.tempo, d), c.stored) << c.tempo;
        // Rows with k0 of -1 check only the unit and the stored tempo, not the timer intervals.
        if (c.k0 >= 0) {
            EXPECT_EQ(PlayIntervalMs(unit, 0), c.k0) << c.tempo;
            EXPECT_EQ(PlayIntervalMs(unit, 15), c.k15) << c.tempo;
            EXPECT_EQ(PlayIntervalMs(unit, 20), c.k20) << c.tempo;
        }
    }
    // Halves round to the even neighbour, which is why 87.5 in the table becomes 88.
    EXPECT_EQ(RoundEven(62.5), 62);
    EXPECT_EQ(RoundEven(63.5), 64);
    // Outside 0..20 the nearest end: the divisor never reaches zero.
    EXPECT_EQ(PlayIntervalMs(0.15, 21), PlayIntervalMs(0.15, 20));
    EXPECT_EQ(PlayIntervalMs(0.15, -3), PlayIntervalMs(0.15, 0));
    EXPECT_EQ(PlayIntervalMs(0.0001, 20), 1) << "a timer never waits 0 ms";
}

// The instrument list must hold 128 entries with 128 distinct program numbers, so no two names
// share a program. The displayed number is one more than the program, as "047" gives 46.
TEST(SettingsLists, Contents) {
    std::set<int> programs;
    for (const auto& i : NeiroList()) programs.insert(i.data);
    EXPECT_EQ(NeiroList().size(), 128u);
    EXPECT_EQ(programs.size(), 128u);
    EXPECT_EQ(NeiroList()[FindListText(NeiroList(), u"ミュージックボックス")].data, 10);
    EXPECT_EQ(NeiroList()[FindListText(NeiroList(), u"047: ハーブ")].data, 46);
    EXPECT_EQ(TenpoList().size(), 201u);
    // The tempo list has 201 entries and does not contain "250".
    EXPECT_EQ(FindTenpoText(u"250"), -1);
    EXPECT_EQ(OnpuList()[0].data, 240);
}

// The trail byte of ソ is 0x5C, the same byte as a backslash. The round trip shows that the real
// backslash after it still decodes as its own character. An undecodable 0xFF becomes U+FFFD, and
// an emoji has no CP932 form.
TEST(Cp932, KeepsBackslashAndSo) {
    const Bytes so = Cp932Encode(u"ソ\\");
    EXPECT_EQ(so, (Bytes{0x83, 0x5C, 0x5C}));
    EXPECT_EQ(Cp932Decode(so), u"ソ\\");
    EXPECT_EQ(Cp932Decode(Bytes{0x41, 0xFF, 0x42}), u"A\uFFFDB");
    EXPECT_FALSE(Cp932CanEncode(u"😀"));
}
