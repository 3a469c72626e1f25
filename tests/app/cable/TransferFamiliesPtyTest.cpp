// Every cable family in both directions over a real pseudo-terminal, against
// handsets written from the families' own data layouts: a read stores what
// the handset keeps; a write leaves in the slot what the handset's own
// reading finds to be the song, and a read of that slot gives it back. The
// handset cuts every reply at random points into pieces of 1 to 7 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "HandsetSim.h"
#include "MemoryHost.h"
#include "TransferRig.h"
#include "cable/TransferDriver.h"
#include "platform/Ustr.h"

namespace fonel {
namespace {

using namespace test;
using hs::ParseTune;
using hs::Sjis;
using hs::Tune;
using hs::TuneText;

// One transfer of sim with host: slot, direction, PIN box; before runs
// with the rig just before the transfer starts; edit changes the handset's
// script.
struct Transfer {
    TransferRig rig{u"19"};
    TransferResult result;
    Transfer(HandsetSim& sim, MemoryHost& host, int index, int slot, std::u16string txtPass = u"",
             const std::function<void(TransferRig&)>& before = {},
             const std::function<void(Steps&)>& edit = {}) {
        sim.shown = [&host] { return host.pins.shown.load(); };
        rig.req.MELODYNO = slot - 1;
        rig.req.txtPass = std::move(txtPass);
        if (before) before(rig);
        Steps steps = index == 0 ? sim.Read(slot) : sim.Write(slot);
        if (edit) edit(steps);
        result = rig.Run(host, std::move(steps), index);
    }
};

// How long the handset's thread is held up in the stall cases: as long as a
// badly loaded machine may hold a thread up, far longer than the handset
// ever pauses on its own.
constexpr int kStallMs = 3000;

std::size_t ReplyBytes(const PtyHandset::Step& s) {
    std::size_t n = 0;
    for (const Bytes& r : s.replies) n += r.size();
    return n;
}

// ---------------------------------------------------------------- reads

struct ReadCase {
    Family family;
    int slot;
    std::function<void(HandsetSim&)> fill;
    std::vector<std::pair<std::u16string, Tune>> stored;  // in the order they are added
    const char16_t* tempo;                                // of the song under the title
};

std::vector<ReadCase> MakeReadCases() {
    const Tune a = ParseTune(u"C中ド D中レ# E高ミ H B低ソ ");
    const Tune s = ParseTune(u"C中ド D中レ E高ミ B.高シ I. A中ソ# D.中ラ G ");
    const Tune p0 = ParseTune(u"C中ド D中レ G C.高シ "), p1 = ParseTune(u"B低ソ E中ミ "),
               p2 = ParseTune(u"E高ミ B低フ# ");
    Tune sixty;
    for (int k = 0; k < 60; ++k) sixty.push_back(ParseTune(k % 3 ? u"D.中ソ# " : u"E高ド ")[0]);
    return {
        {Family::E, 3, [=](HandsetSim& h) { h.E[3] = hs::TypeEData(144, a); }, {{u"着信音３", a}}, u"144"},
        {Family::AB,
         2,
         [=](HandsetSim& h) {
             h.AB[2] = hs::TypeABBuffer(2, Sjis(u" テスト曲 "), 0x99,
                                        {hs::TypeABEvents(p0), {}, hs::TypeABEvents(p2)});
         },
         {{u"テスト曲-Sub2", p2}, {u"テスト曲", p0}},
         u"144"},
        {Family::S,
         2,
         [=](HandsetSim& h) {
             h.S[2] = {hs::TypeSHead(2, static_cast<int>(s.size()), 3, Sjis(u"エス")), hs::TypeSNotes(s)};
         },
         {{u"エス", s}},
         u"96"},
        {Family::O,
         5,
         [=](HandsetSim& h) { h.O[5] = hs::TypeOFrame(5, hs::StepsOf(p0), Sjis(u"Oの歌")); },
         // The silence that ends the steps is one sixteenth rest.
         {{u"Oの歌", ParseTune(TuneText(p0) + u"J ")}},
         u"120"},
        {Family::AA,
         4,
         [=](HandsetSim& h) {
             h.AA[4] = hs::TypeAAImage(4, Sjis(u"ＡＡ"), 5, sixty);
             h.AA[1] = hs::TypeAAImage(1, Sjis(u"one"), 2, p1);
         },
         {{u"ＡＡ", sixty}},
         u"114"},
        {Family::AD,
         2,
         [=](HandsetSim& h) {
             h.AD[1] = {Sjis(u"前の曲"), 1, {hs::EventsAD(p2), {}, {}}};
             h.AD[2] = {Sjis(u"ＡＤの歌"), 2, {hs::EventsAD(p0), hs::EventsAD(p1), {}}};
         },
         {{u"ＡＤの歌-Sub1", p1}, {u"ＡＤの歌", p0}},
         u"150"},
        {Family::AC,
         16,
         [=](HandsetSim& h) {
             h.AC[16] = hs::TypeACImage(16, 0x0A, u"ドレミ", {p0, {}, p2});
         },
         {{u"ドレミ-Sub2", p2}, {u"ドレミ", p0}},
         u"150"},
        {Family::AC2,
         2,
         [=](HandsetSim& h) {
             h.AC2[1] = hs::MldFile(u"other", 120, {p1});
             h.AC2[2] = hs::MldFile(u"うた", 150, {p0, p1});
         },
         {{u"うた-Sub1", p1}, {u"うた", p0}},
         u"150"},
    };
}

std::string ParamName(const testing::TestParamInfo<Family>& info) {
    std::string n = FamilyName(info.param);
    std::string out;
    for (char ch : n)
        if (std::isalnum(static_cast<unsigned char>(ch))) out += ch;
    return out;
}

// The case of a family in a table of cases; null when it has none.
template <class Case>
const Case* CaseOf(const std::vector<Case>& cases, Family family) {
    const auto it =
        std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.family == family; });
    return it == cases.end() ? nullptr : &*it;
}

const auto kEveryFamily = testing::Values(Family::E, Family::AB, Family::S, Family::O, Family::AA, Family::AD,
                                          Family::AC, Family::AC2);

class TransferFamilyRead : public testing::TestWithParam<Family> {};

// The read stored the songs the handset keeps, in order, with their melodies.
void ExpectStored(const ReadCase& c, MemoryHost& host, const Transfer& t) {
    const std::string name = FamilyName(c.family);
    std::vector<std::u16string> names;
    for (const auto& [n, tune] : c.stored) names.push_back(n);
    EXPECT_EQ(host.added, names) << name << "\n" << t.rig.Why();
    for (const auto& [n, tune] : c.stored)
        EXPECT_EQ(ToUtf8(host.songs[n].text), ToUtf8(TuneText(tune))) << name << ": " << ToUtf8(n);
}

TEST_P(TransferFamilyRead, StoresWhatTheHandsetKeeps) {
    const std::vector<ReadCase> cases = MakeReadCases();
    const ReadCase* found = CaseOf(cases, GetParam());
    ASSERT_NE(found, nullptr);
    const ReadCase& c = *found;
    {
        const std::string name = FamilyName(c.family);
        HandsetSim sim(c.family);
        c.fill(sim);
        MemoryHost host;
        // A new song with unsaved changes in the editor: asked about once,
        // before any song is stored, and put back (No) for the read songs.
        host.current = {u"", u"E高ミ "};
        Transfer t(sim, host, 0, c.slot);
        ASSERT_EQ(t.result.outcome, TransferOutcome::Done) << name << "\n" << t.rig.Why();
        ASSERT_EQ(host.prompt.asked.size(), 1u) << name << "\n" << t.rig.Why();
        EXPECT_EQ(host.prompt.asked[0].text, u"現在編集中の「編集中の曲」を保存しますか？") << name;
        EXPECT_EQ(host.reverts, 1) << name;
        EXPECT_EQ(host.saves, 0) << name;
        ExpectStored(c, host, t);
        const std::u16string title = c.stored.back().first;
        EXPECT_EQ(host.songs[title].header.Tenpo, c.tempo) << name;
        EXPECT_EQ(FamilyOf(host.songs[title].header.From),
                  std::u16string(c.family == Family::AC2 ? u"Type-AC" : FromUtf8(name)))
            << name;
        EXPECT_EQ(t.rig.Faults(), "") << name << "\n" << t.rig.Why();
        EXPECT_TRUE(t.rig.EndsWith(sim.End().expect)) << name;
    }
}

// The handset's thread is held up before it sends the slot's data (its
// longest reply) and again in the middle of it, as a loaded machine may
// hold it up: the program takes neither pause for the silence that ends or
// fails a reception, and the read stores what the handset keeps.
TEST_P(TransferFamilyRead, AStalledHandsetIsNotASilentOne) {
    const std::vector<ReadCase> cases = MakeReadCases();
    const ReadCase* found = CaseOf(cases, GetParam());
    ASSERT_NE(found, nullptr);
    const ReadCase& c = *found;
    const std::string name = FamilyName(c.family);
    HandsetSim sim(c.family);
    c.fill(sim);
    MemoryHost host;
    Transfer t(sim, host, 0, c.slot, u"", {}, [](Steps& steps) {
        auto data = std::max_element(steps.begin(), steps.end(), [](const auto& a, const auto& b) {
            return ReplyBytes(a) < ReplyBytes(b);
        });
        data->stalls = {0, ReplyBytes(*data) / 2};
        data->stallMs = kStallMs;
    });
    ASSERT_EQ(t.result.outcome, TransferOutcome::Done) << name << "\n" << t.rig.Why();
    ExpectStored(c, host, t);
    EXPECT_EQ(t.rig.Faults(), "") << name << "\n" << t.rig.Why();
    EXPECT_TRUE(t.rig.EndsWith(sim.End().expect)) << name;
}

// A read of a slot that holds no song, the handset answering as its family's
// layout carries an empty slot (other slots hold songs): the log says that
// the slot is empty, the run ends without a failure, and nothing is stored,
// asked or changed in the editor.
struct EmptyCase {
    Family family;
    int slot;
    std::function<void(HandsetSim&)> others;  // songs in other slots
};

std::vector<EmptyCase> MakeEmptyCases() {
    const Tune a = ParseTune(u"C中ド D中レ ");
    return {
        {Family::E, 3, [=](HandsetSim& h) { h.E[1] = hs::TypeEData(120, a); }},
        {Family::AB, 2,
         [=](HandsetSim& h) { h.AB[1] = hs::TypeABBuffer(1, Sjis(u"x"), 0x8A, {hs::TypeABEvents(a)}); }},
        {Family::S, 2,
         [=](HandsetSim& h) {
             h.S[1] = {hs::TypeSHead(1, 2, 3, Sjis(u"x")), hs::TypeSNotes(a)};
         }},
        {Family::O, 5, [=](HandsetSim& h) { h.O[1] = hs::TypeOFrame(1, hs::StepsOf(a), Sjis(u"x")); }},
        {Family::AA, 4, [=](HandsetSim& h) { h.AA[1] = hs::TypeAAImage(1, Sjis(u"x"), 2, a); }},
        {Family::AD, 2,
         [=](HandsetSim& h) {
             h.AD[1] = {Sjis(u"x"), 1, {hs::EventsAD(a), {}, {}}};
         }},
        {Family::AC, 16,
         [=](HandsetSim& h) {
             h.AC[1] = hs::TypeACImage(1, 0x0A, u"x", {a, {}, {}});
         }},
        {Family::AC2, 2, [=](HandsetSim& h) { h.AC2[1] = hs::MldFile(u"x", 120, {a}); }},
    };
}

TEST_P(TransferFamilyRead, EmptySlotIsToldAndNothingStored) {
    const std::vector<EmptyCase> cases = MakeEmptyCases();
    const EmptyCase* found = CaseOf(cases, GetParam());
    ASSERT_NE(found, nullptr);
    const EmptyCase& c = *found;
    const std::string name = FamilyName(c.family);
    HandsetSim sim(c.family);
    c.others(sim);
    MemoryHost host;
    // An editor with unsaved changes: a read that stores nothing leaves it be.
    host.current = {u"", u"E高ミ "};
    Transfer t(sim, host, 0, c.slot);
    EXPECT_EQ(t.result.outcome, TransferOutcome::EmptySlot) << name << "\n" << t.rig.Why();
    const std::u16string line =
        u"携帯電話に" + FromUtf8(std::to_string(c.slot)) + u"曲目がはいっていません。";
    const std::u16string log = t.rig.log.Text();
    // On a line of its own (Type-AA: right after the "<" of its wait).
    const bool own = log.find(u"\r\n" + line + u"\r\n") != std::u16string::npos ||
                     (c.family == Family::AA && log.find(u"<" + line + u"\r\n") != std::u16string::npos);
    EXPECT_TRUE(own) << name << "\n" << t.rig.Why();
    EXPECT_EQ(log.find(line), log.rfind(line)) << name << ": said once";
    EXPECT_FALSE(t.rig.Logged(u"書込み中")) << name;
    EXPECT_TRUE(host.added.empty()) << name;
    EXPECT_TRUE(host.checked.empty()) << name << ": no name to check";
    EXPECT_TRUE(host.prompt.asked.empty()) << name << ": nothing asked";
    EXPECT_EQ(host.current.noteText, u"E高ミ ") << name;
    EXPECT_EQ(host.saves + host.reverts, 0) << name;
    EXPECT_EQ(t.rig.Faults(), "") << name << "\n" << t.rig.Why();
    EXPECT_TRUE(t.rig.EndsWith(sim.End().expect)) << name << ": the end frame";
}

// The title's name is taken, and the run ends while the rename dialog asks
// for another: the user stops the transfer, or the main window goes away
// (whatever the dialog then answers never counts). Nothing is stored, the
// run fails, and the log says it was stopped, never that the song came in.
TEST_P(TransferFamilyRead, ARunEndedInTheRenameDialogStoresNothing) {
    const std::vector<ReadCase> cases = MakeReadCases();
    const ReadCase* found = CaseOf(cases, GetParam());
    ASSERT_NE(found, nullptr);
    const ReadCase& c = *found;
    const std::u16string title = c.stored.back().first;
    for (const bool stop : {true, false}) {
        const std::string name = std::string(FamilyName(c.family)) + (stop ? ", stopped" : ", window gone");
        HandsetSim sim(c.family);
        c.fill(sim);
        MemoryHost host;
        host.songs[title] = {u"F中フ ", {}, 1};
        host.renames = {u"新しい名前"};
        Transfer t(sim, host, 0, c.slot, u"", [&host, stop](TransferRig& rig) {
            host.onAsk = [&host, &rig, stop] {
                if (stop)
                    rig.link->Cancel();
                else
                    host.gone = true;
            };
        });
        EXPECT_EQ(t.result.outcome, TransferOutcome::Failed) << name << "\n" << t.rig.Why();
        EXPECT_EQ(host.renameAsked, std::vector<std::u16string>{title}) << name;
        EXPECT_TRUE(host.added.empty()) << name;
        EXPECT_EQ(host.songs[title].text, u"F中フ ") << name;
        EXPECT_TRUE(t.rig.Logged(kCancelLine)) << name << "\n" << t.rig.Why();
        EXPECT_FALSE(t.rig.Logged(u"書込み中")) << name << "\n" << t.rig.Why();
        EXPECT_TRUE(t.rig.EndsWith(sim.End().expect)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, TransferFamilyRead, kEveryFamily, ParamName);

// ---------------------------------------------------------------- writes, then reads

// What the handset found in the slot after the write, by its own reading.
struct Kept {
    std::array<Tune, 3> parts;
    Bytes title;
};

struct WriteCase {
    Family family;
    int slot;
    std::u16string editor;                                          // the song in the editor
    std::vector<std::pair<std::u16string, std::u16string>> chosen;  // music-box songs chosen, in order
    std::function<void(HandsetSim&)> before;                        // what the handset holds already
};

Kept KeptBy(HandsetSim& h, Family f, int slot) {
    Kept k;
    switch (f) {
        case Family::E: k.parts[0] = hs::TypeETune(h.E[slot]); break;
        case Family::AB: {
            const hs::TypeABSong s = hs::ReadTypeABBuffer(h.AB[slot]);
            EXPECT_TRUE(s.whole) << "the three end markers";
            for (int p = 0; p < 3; ++p) k.parts[p] = hs::TypeABTune(s.parts[p]);
            k.title = s.title;
            break;
        }
        case Family::S: {
            const auto& s = h.S[slot];
            k.parts[0] = hs::TypeSTune(s[1]);
            const int T = hs::PairAt(s[0], 8);
            for (int i = 0; i < T; ++i)
                k.title.push_back(static_cast<std::uint8_t>(hs::PairAt(s[0], 10 + 2 * i)));
            EXPECT_EQ(hs::PairAt(s[0], 4), static_cast<int>(k.parts[0].size()))
                << "the note count of the header";
            break;
        }
        case Family::AA: {
            const hs::TypeAASong s = hs::ReadTypeAAImage(h.AA[slot]);
            k.parts[0] = s.tune;
            k.title = s.title;
            break;
        }
        case Family::AD: {
            const hs::TypeADImage r = hs::ReadTypeADImage(h.ADWritten[slot]);
            EXPECT_TRUE(r.whole) << "the counts fill the image";
            EXPECT_EQ(r.partNumbers, (std::array<int, 2>{1, 2})) << "byte 2 of the separators";
            for (int p = 0; p < 3; ++p) k.parts[p] = hs::TuneOfEventsAD(r.song.parts[p]);
            k.title = r.song.title;
            break;
        }
        case Family::AC: {
            const hs::TypeACSong s = hs::ReadTypeACImage(h.AC[slot]);
            EXPECT_EQ(s.slot, slot);
            k.parts = s.parts;
            k.title = s.title;
            break;
        }
        case Family::AC2: {
            const hs::TypeAC2Write w = hs::ReadTypeAC2Blocks(h.AC2Written[slot]);
            EXPECT_TRUE(w.framed);
            EXPECT_EQ(w.slot, slot);
            k.parts = w.parts;
            k.title = w.title;
            break;
        }
        case Family::O: break;
    }
    return k;
}

std::vector<WriteCase> MakeWriteCases() {
    const std::u16string melody = u"C中ド D中レ# E高ミ H B中ソ ";
    const std::u16string dotted = u"C中ド D中レ E高ミ B.高シ I. A中ソ# D.中ラ G ";
    std::u16string fifty;
    for (int k = 0; k < 50; ++k) fifty += k % 2 ? u"D.中ラ " : u"E高レ# ";
    return {
        {Family::E, 1, melody, {}, {}},
        {Family::AB, 5, u"C中ド ", {{u"Aaaa", u"C中ド D中レ G C.高シ "}, {u"Bb", u"B低ソ E中ミ "}}, {}},
        {Family::S, 2, dotted, {}, {}},
        {Family::AA,
         4,
         fifty,
         {},
         [](HandsetSim& h) {
             h.AA[1] = hs::TypeAAImage(1, Sjis(u"one"), 2, ParseTune(u"C中ド "));
             h.AA[7] = hs::TypeAAImage(7, Sjis(u"seven"), 3, ParseTune(u"D高ミ E低ソ "));
         }},
        {Family::AD,
         1,
         u"C中ド ",
         {{u"Aaaa", u"C中ド D中レ G C.高シ "}, {u"Bb", u"B低ソ E中ミ "}, {u"Ccc", u"E高ミ B低フ# "}},
         {}},
        {Family::AC, 2, u"C中ド ", {{u"Aaaa", u"C中ド D中レ G C.高シ "}, {u"Bb", u"B低ソ E中ミ "}}, {}},
        {Family::AC2, 18, u"C中ド ", {{u"Song", u"C中ド D中レ "}}, {}},
    };
}

class TransferFamilyWrite : public testing::TestWithParam<Family> {};

TEST_P(TransferFamilyWrite, LeavesTheSongAndAReadGivesItBack) {
    const std::vector<WriteCase> cases = MakeWriteCases();
    const WriteCase* found = CaseOf(cases, GetParam());
    ASSERT_NE(found, nullptr);
    const WriteCase& c = *found;
    {
        const std::string name = FamilyName(c.family);
        HandsetSim sim(c.family);
        if (c.before) c.before(sim);
        const std::map<int, Bytes> aaBefore = sim.AA;
        MemoryHost host;
        host.current = {u"曲名", c.editor};
        for (const auto& [n, text] : c.chosen) {
            host.songs[n].text = text;
            host.selected.push_back(n);
        }
        Transfer w(sim, host, 1, c.slot);
        ASSERT_EQ(w.result.outcome, TransferOutcome::Done) << name << "\n" << w.rig.Why();
        EXPECT_TRUE(w.rig.Logged(kSentLine)) << name;
        EXPECT_EQ(w.rig.Faults(), "") << name << "\n" << w.rig.Why();

        // The parts the write was to carry, part 0 first.
        std::vector<std::u16string> parts;
        for (const auto& [n, text] : c.chosen) parts.push_back(text);
        if (parts.empty()) parts.push_back(c.editor);
        // The title: the shortest of the editor's name and the chosen names.
        std::u16string title = host.current.name;
        for (const auto& [n, text] : c.chosen)
            if (n.size() < title.size()) title = n;
        const Kept k = KeptBy(sim, c.family, c.slot);
        for (std::size_t p = 0; p < 3; ++p)
            EXPECT_EQ(ToUtf8(TuneText(k.parts[p])), ToUtf8(p < parts.size() ? parts[p] : u""))
                << name << " part " << p;
        if (c.family != Family::E) { EXPECT_EQ(Cp932Decode(k.title), title) << name; }
        if (c.family == Family::AA) {
            for (const auto& [n, image] : aaBefore) {
                EXPECT_EQ(sim.AA[n], image) << name << ": slot " << n << " unchanged";
            }
        }
        if (c.family == Family::AC2) return;  // a D502i read gets an MLD file, not what was written

        MemoryHost back;
        Transfer r(sim, back, 0, c.slot);
        ASSERT_EQ(r.result.outcome, TransferOutcome::Done) << name << " read back\n" << r.rig.Why();
        const std::u16string stored = c.family == Family::E ? u"着信音１" : title;
        EXPECT_EQ(ToUtf8(back.songs[stored].text), ToUtf8(parts[0])) << name << " read back";
        for (std::size_t p = 1; p < parts.size(); ++p) {
            const std::u16string sub = stored + u"-Sub" + static_cast<char16_t>(u'0' + p);
            EXPECT_EQ(ToUtf8(back.songs[sub].text), ToUtf8(parts[p])) << name << " read back " << ToUtf8(sub);
        }
        EXPECT_EQ(r.rig.Faults(), "") << name << "\n" << r.rig.Why();
    }
}

// The handset's thread is held up before it answers the frame that carries
// the song (Type-E and Type-AB, whose write has no answer: before its answer
// to the probe of its family), as a loaded machine may hold it up: the
// program takes the pause for no silence (it sends nothing again), and the
// slot holds the song.
TEST_P(TransferFamilyWrite, AStalledHandsetIsNotASilentOne) {
    const std::vector<WriteCase> cases = MakeWriteCases();
    const WriteCase* found = CaseOf(cases, GetParam());
    ASSERT_NE(found, nullptr);
    const WriteCase& c = *found;
    const std::string name = FamilyName(c.family);
    HandsetSim sim(c.family);
    if (c.before) c.before(sim);
    MemoryHost host;
    host.current = {u"曲名", c.editor};
    for (const auto& [n, text] : c.chosen) {
        host.songs[n].text = text;
        host.selected.push_back(n);
    }
    Bytes frame;  // the frame the handset stalls at
    Transfer w(sim, host, 1, c.slot, u"", {}, [&frame](Steps& steps) {
        // The last answer up to the first frame with a body of its own.
        auto stalled = steps.end();
        for (auto it = steps.begin(); it != steps.end(); ++it) {
            if (ReplyBytes(*it) > 0) stalled = it;
            if (it->body) break;
        }
        ASSERT_NE(stalled, steps.end());
        stalled->stalls = {0};
        stalled->stallMs = kStallMs;
        stalled->taken = [&frame, taken = stalled->taken](const Bytes& f) {
            frame = f;
            if (taken) taken(f);
        };
    });
    ASSERT_EQ(w.result.outcome, TransferOutcome::Done) << name << "\n" << w.rig.Why();
    EXPECT_EQ(w.rig.Count(frame), 1u) << name << ": sent once\n" << w.rig.Why();
    EXPECT_TRUE(w.rig.Logged(kSentLine)) << name;
    std::vector<std::u16string> parts;
    for (const auto& [n, text] : c.chosen) parts.push_back(text);
    if (parts.empty()) parts.push_back(c.editor);
    EXPECT_EQ(ToUtf8(TuneText(KeptBy(sim, c.family, c.slot).parts[0])), ToUtf8(parts[0])) << name;
    EXPECT_EQ(w.rig.Faults(), "") << name << "\n" << w.rig.Why();
}

// Type-O has its own test below (its slot holds steps, not notes).
INSTANTIATE_TEST_SUITE_P(EveryFamily, TransferFamilyWrite,
                         testing::Values(Family::E, Family::AB, Family::S, Family::AA, Family::AD, Family::AC,
                                         Family::AC2),
                         ParamName);

// Type-O keeps 54 steps of a sixteenth: the song goes as steps of its
// lengths and comes back with the sixteenth rest of the silence after it.
TEST(TransferTypeOPtyTest, WriteThenRead) {
    HandsetSim sim(Family::O);
    MemoryHost host;
    host.current = {u"Oの曲", u"C中ド C中レ D高ミ "};
    Transfer w(sim, host, 1, 7);
    ASSERT_EQ(w.result.outcome, TransferOutcome::Done) << w.rig.Why();
    EXPECT_EQ(FamilyAt(w.result.cmb), "Type-O");
    std::vector<int> steps = hs::StepsOf(ParseTune(u"C中ド C中レ D高ミ "));
    steps.resize(hs::kStepsO, 0);
    EXPECT_EQ(hs::TypeOSteps(sim.O[7]), steps);
    EXPECT_EQ(w.rig.Faults(), "");

    MemoryHost back;
    Transfer r(sim, back, 0, 7);
    ASSERT_EQ(r.result.outcome, TransferOutcome::Done) << r.rig.Why();
    EXPECT_EQ(back.songs[u"Oの曲"].text, u"C中ド C中レ D高ミ J ");
}

}  // namespace
}  // namespace fonel
