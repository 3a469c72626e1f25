/*
 * Tests the settings dialog (dlgSet) as a fully loaded main window uses it. They cover the
 * defaults written on first start, choices that take effect at once and are undone by Cancel,
 * refused OKs, font-size checks, the test scale, and Fonel.ini files in CP932 or UTF-8 (with or
 * without a mark, or with stray bytes) that must keep their encoding and bytes. The SettingsDialog
 * fixture builds each window with MakeWindow, which swaps the MIDI loading step for recording
 * ports. Each test then works on the dialog inside a WithSettings callback and checks
 * prompt.asked, the window's Prefs and Fonel.ini afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "Controls.h"
#include "platform/Cp932.h"
#include "platform/FontList.h"
#include "platform/IniFile.h"
#include "platform/MidiOut.h"
#include "platform/UserPrompt.h"
#include "platform/Ustr.h"
#include "cable/frmComm.h"
#include "mail/dlgMail.h"
#include "shell/SettingsStore.h"
#include "shell/dlgSet.h"
#include "shell/frmFonel.h"
#include "shell/wizName.h"
#include "songstore/MusicBoxPanel.h"
#include "keyentry/KeyTextView.h"
#include "melody/NoteEntryPanel.h"
#include "songstore/SongFile.h"
#include "songstore/dlgM.h"
#include "WindowTest.h"
#include "support/ScriptedPrompt.h"
#include "support/RecordingMidiOut.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;

namespace {

// Fixture whose windows all share the store under Root(); wizardShown_ is the only state it adds.
class SettingsDialog : public WindowTest {
protected:
    // Fonel.ini sits in the store root; several tests write it by hand before MakeWindow so the
    // window loads that text.
    fs::path Ini() const { return Root() / "Fonel.ini"; }

    // A loaded window with two recording MIDI ports; wizard: the first-run
    // wizard may come (wizardShown_ says whether it did; it is cancelled).
    std::unique_ptr<frmFonel> MakeWindow(bool wizard = false) {
        // Splash off so Form_Load runs straight through without a screen waiting to be dismissed.
        auto w = std::make_unique<frmFonel>(Ctx());
        w->SetShowSplash(false);
        // The watch timer is local, so it polls only while MakeWindow runs. Its timeouts can fire
        // only from an event loop that runs inside Form_Load.
        QTimer watch;
        if (wizard) {
            w->SetShowWizard(true);
            // Every 10 ms, any visible wizName among the top-level widgets is rejected and noted
            // in wizardShown_. A test can then tell that the wizard came without answering it.
            QObject::connect(&watch, &QTimer::timeout, [this] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* wiz = qobject_cast<wizName*>(top); wiz && wiz->isVisible()) {
                        wizardShown_ = true;
                        wiz->done(QDialog::Rejected);
                    }
            });
            watch.start(10);
        }
        frmFonel* p = w.get();
        // Replaces the "OpenMidi" load step, so no real device is touched. Entries 0 and 1 record
        // what they are sent. "Gone" (index 2) has a factory that returns an empty pointer, which
        // APortThatCannotOpenIsReported uses to model a port that will not open.
        w->SetLoadStep("OpenMidi", [p, this] {
            std::vector<fonel::MidiDeviceEntry> e;
            for (const char* n : {"(標準)", "Port B"}) e.push_back(RecordingPort(QString::fromUtf8(n)));
            e.push_back({QStringLiteral("Gone"), [] { return std::unique_ptr<fonel::MidiOut>(); }});
            p->Midi().SetEntries(std::move(e));
            p->Entry().OpenMidiPort(0);
        });
        // Form_Load runs the load steps, including the replaced one; on a store with no Fonel.ini
        // it writes the defaults.
        w->Form_Load();
        return w;
    }
    // The current port is a RecordingMidiOut only while entry 0 or 1 is open; with "Gone" chosen,
    // MidiOut() is null and so is the cast.
    fonel::RecordingMidiOut* Out(frmFonel* w) { return static_cast<fonel::RecordingMidiOut*>(w->MidiOut()); }
    // Set only by the watch timer and never cleared by MakeWindow, so a test that makes several
    // windows resets it itself.
    bool wizardShown_ = false;
};

}  // namespace

TEST_F(SettingsDialog, FirstStartWritesTheDefaults) {
    // The store starts empty, so the file seen next must have been written by the first start.
    ASSERT_FALSE(fs::exists(Ini()));
    auto w = MakeWindow();
    ASSERT_TRUE(fs::exists(Ini()));
    fonel::IniFile ini(Ini());
    ASSERT_TRUE(ini.Load());
    // Keys must come in the order of kSettingsKeys, and each value must equal SettingsValue of a
    // default-built Settings at the same index.
    const auto keys = ini.Keys(fonel::kSetSection);
    ASSERT_EQ(keys.size(), fonel::kSettingsKeys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], fonel::kSettingsKeys[i]) << i;
        EXPECT_EQ(ini.Get(fonel::kSetSection, keys[i]),
                  fonel::SettingsValue(fonel::Settings{}, static_cast<int>(i)))
            << fonel::ToUtf8(keys[i]);
    }
    dlgSet* d = w->SettingsDialog();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->isVisible());
    // The text each control shows after loading, paired with the default it should carry.
    const struct {
        QString shown, expected;
    } controls[] = {
        {Ctl<QComboBox>(d, "cmbNeiro")->currentText(), "着信音ぽいかな？"},
        {Ctl<QComboBox>(d, "cmbInpuOn")->currentText(), "自動"},
        {Ctl<QComboBox>(d, "cmbTenpo")->currentText(), "100"},
        {Ctl<QComboBox>(d, "cmbOnpu")->currentText(), "C"},
        {Ctl<QComboBox>(d, "cmbOnpuTest")->currentText(), "C"},
        {Ctl<QLineEdit>(d, "txtKT")->text(), "15"},
        {Ctl<QComboBox>(d, "cmbFont", 0)->currentText(), "Fonel"},
        {Ctl<QComboBox>(d, "cmbFSize", 0)->currentText(), "12"},
        {Ctl<QComboBox>(d, "cmbFont", 1)->currentText(), "ＭＳ ゴシック"},
        {Ctl<QComboBox>(d, "cmbFSize", 1)->currentText(), "9"},
        {Ctl<QLineEdit>(d, "txtFontPre", 0)->text(), "ABCDEFG"},
        {Ctl<QComboBox>(d, "cmbPort")->currentText(), "(標準)"},
    };
    for (const auto& c : controls) EXPECT_EQ(c.shown, c.expected);
    EXPECT_TRUE(Ctl<QRadioButton>(d, "optKey", 0)->isChecked());
    // All 39 families start selected, and the list holds exactly 39 rows.
    EXPECT_EQ(Ctl<QListWidget>(d, "lstT")->selectedItems().size(), 39);
    EXPECT_EQ(Ctl<QListWidget>(d, "lstT")->count(), 39);
    // The tempo unit tracks the tempo and its note. The expectations here and below fit 15/tempo
    // for C (15/100 = 0.15, 15/150 = 0.1), double that for D (30/150 = 0.2) and 60/tempo for E
    // (60/100 = 0.6).
    EXPECT_DOUBLE_EQ(w->Prefs().gTenpoUnit, 0.15);
    EXPECT_TRUE(w->Entry().Txt()->font().bold());
    EXPECT_EQ(w->Entry().Txt()->font().pointSize(), 12);
    EXPECT_EQ(w->KeyView().Panel()->font().pointSize(), 9);
    // "ＭＳ ゴシック" shows with a Japanese monospace font of the system.
    EXPECT_FALSE(QFont::substitute("ＭＳ ゴシック") == "ＭＳ ゴシック");
    // Opening port 0 during loading leaves the default timbre's program change as the last message
    // the port received.
    ASSERT_FALSE(Out(w.get())->messages.empty());
    EXPECT_EQ(Out(w.get())->messages.back(), fonel::MidiProgram(7));
    // The top bar's settings button is usable once loading has finished.
    EXPECT_TRUE(w->TopButton("Set")->isEnabled());
}

TEST_F(SettingsDialog, OkWithoutAFamilyIsRefused) {
    auto w = MakeWindow();
    bool stayed = false;
    int tab = -1;
    WithSettings(w.get(), [&](dlgSet* d) {
        // With every family cleared, OK (cmdEnd_Click(0)) has nothing to store for the family
        // list.
        d->cmd_Click(1);  // clear all
        d->cmdEnd_Click(0);
        // A refused OK keeps the dialog open and turns to tab 3, where the family list is, after
        // exactly one message.
        stayed = d->isVisible();
        tab = Ctl<QTabWidget>(d, "SSTab1")->currentIndex();
        // Selecting row 1 alone is enough for the second OK to pass and hide the dialog.
        Ctl<QListWidget>(d, "lstT")->item(1)->setSelected(true);
        d->cmdEnd_Click(0);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(tab, 3);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, fonel::kMsgNoFamily);
    EXPECT_FALSE(w->SettingsDialog()->isVisible());
    // Families are stored as their names, each followed by a comma; row 1 alone gives "Type-B,".
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"携帯タイプ"), u"Type-B,");
    // The preview text nobody touched is stored as its default.
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"入力画面のフォントプレビュー"),
              u"ABCDEFG");
}

TEST_F(SettingsDialog, CancelRestoresEveryControl) {
    auto w = MakeWindow();
    w->Prefs().UserName = u"ふぉね";  // as the wizard left it
    QStringList before, during, after;
    // Entries in snapshot order: the ten combo boxes are 0–9, txtKT is 10, VScroll1 11, the two
    // previews 12–13 and txtName 14. optKey 0–2 are 15–17, chkCur5 is 18, the two bold boxes are
    // 19–20, and the count of selected families is 21.
    auto snapshot = [](dlgSet* d) {
        QStringList s;
        for (QComboBox* c :
             {Ctl<QComboBox>(d, "cmbNeiro"), Ctl<QComboBox>(d, "cmbInpuOn"), Ctl<QComboBox>(d, "cmbPort"),
              Ctl<QComboBox>(d, "cmbTenpo"), Ctl<QComboBox>(d, "cmbOnpu"), Ctl<QComboBox>(d, "cmbOnpuTest"),
              Ctl<QComboBox>(d, "cmbFont", 0), Ctl<QComboBox>(d, "cmbFont", 1),
              Ctl<QComboBox>(d, "cmbFSize", 0), Ctl<QComboBox>(d, "cmbFSize", 1)})
            s << c->currentText();
        s << Ctl<QLineEdit>(d, "txtKT")->text() << QString::number(Ctl<QScrollBar>(d, "VScroll1")->value())
          << Ctl<QLineEdit>(d, "txtFontPre", 0)->text() << Ctl<QLineEdit>(d, "txtFontPre", 1)->text()
          << Ctl<QLineEdit>(d, "txtName")->text();
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(Ctl<QRadioButton>(d, "optKey", 0)),
                                   static_cast<QAbstractButton*>(Ctl<QRadioButton>(d, "optKey", 1)),
                                   static_cast<QAbstractButton*>(Ctl<QRadioButton>(d, "optKey", 2)),
                                   static_cast<QAbstractButton*>(Ctl<QCheckBox>(d, "chkCur5")),
                                   static_cast<QAbstractButton*>(Ctl<QCheckBox>(d, "chkFBold", 0)),
                                   static_cast<QAbstractButton*>(Ctl<QCheckBox>(d, "chkFBold", 1))})
            s << (b->isChecked() ? "1" : "0");
        s << QString::number(Ctl<QListWidget>(d, "lstT")->selectedItems().size());
        return s;
    };
    // A copy of the settings as loaded, so the family flags can be compared after Cancel.
    const fonel::Settings stored = w->Prefs();
    WithSettings(w.get(), [&](dlgSet* d) {
        before = snapshot(d);
        Ctl<QComboBox>(d, "cmbNeiro")->setCurrentIndex(3);
        Ctl<QComboBox>(d, "cmbInpuOn")->setCurrentIndex(2);
        Ctl<QComboBox>(d, "cmbPort")->setCurrentIndex(1);
        Ctl<QComboBox>(d, "cmbTenpo")->setCurrentText("150");
        Ctl<QComboBox>(d, "cmbOnpu")->setCurrentText("D");
        Ctl<QComboBox>(d, "cmbOnpuTest")->setCurrentText("E");
        // txtKT is never set here, yet entry 10 must still differ below: moving the scroll bar
        // must change the text box.
        Ctl<QScrollBar>(d, "VScroll1")->setValue(3);
        // Checking optKey 2 leaves optKey 1 unchecked both before and during, which is why entry
        // 16 is the one entry allowed to stay the same.
        Ctl<QRadioButton>(d, "optKey", 2)->setChecked(true);
        Ctl<QCheckBox>(d, "chkCur5")->setChecked(true);
        Ctl<QComboBox>(d, "cmbFont", 0)->setCurrentText("ＭＳ ゴシック");
        Ctl<QComboBox>(d, "cmbFont", 1)->setCurrentText("Fonel");
        Ctl<QComboBox>(d, "cmbFSize", 0)->setEditText("30");
        Ctl<QComboBox>(d, "cmbFSize", 1)->setEditText("11");
        Ctl<QCheckBox>(d, "chkFBold", 0)->setChecked(false);
        Ctl<QCheckBox>(d, "chkFBold", 1)->setChecked(true);
        Ctl<QLineEdit>(d, "txtFontPre", 0)->setText("xyz");
        Ctl<QLineEdit>(d, "txtFontPre", 1)->setText("");
        // cmd_Click(1) clears every family; selecting row 5 leaves one selected, where there were
        // 39 before.
        d->cmd_Click(1);
        Ctl<QListWidget>(d, "lstT")->item(5)->setSelected(true);
        Ctl<QLineEdit>(d, "txtName")->setText("");
        during = snapshot(d);
        // Cancel (cmdEnd_Click(1)). The snapshot after it is taken while still inside the
        // callback, from the same dialog object.
        d->cmdEnd_Click(1);
        after = snapshot(d);
    });
    ASSERT_EQ(before.size(), during.size());
    for (int i = 0; i < before.size(); ++i)
        if (i != 16) {  // 16: optKey(1)
            EXPECT_NE(before[i], during[i]) << "control " << i << " was changed";
        }
    // Every control is back as it was, even though each change had already taken effect in the
    // window.
    EXPECT_EQ(after, before);
    EXPECT_EQ(w->Prefs().UserName, u"ふぉね") << "Cancel never erases the user name";
    EXPECT_EQ(w->Prefs().Families, stored.Families);
    // Scheme, tempo unit, port and input-box font, which all changed while the dialog was open,
    // are back to what was loaded.
    EXPECT_EQ(w->Keys().gKeyScheme, 0);
    EXPECT_DOUBLE_EQ(w->Prefs().gTenpoUnit, 0.15);
    EXPECT_EQ(w->Midi().CurrentIndex(), 0);
    EXPECT_EQ(w->Entry().Txt()->font().pointSize(), 12);
    EXPECT_TRUE(w->Entry().Txt()->font().bold());
    // Cancel writes nothing: the stored tempo is still the default 100, not the 150 that was
    // chosen.
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"テンポ"), u"100") << "nothing stored";
}

TEST_F(SettingsDialog, AChoiceTakesEffectAtOnce) {
    auto w = MakeWindow();
    fonel::RecordingMidiOut* out = Out(w.get());
    WithSettings(w.get(), [&](dlgSet* d) {
        // Cleared first, so the next expectation sees only what the timbre change itself sent:
        // exactly one program change.
        out->messages.clear();
        Ctl<QComboBox>(d, "cmbNeiro")->setCurrentText("ミュージックボックス");
        EXPECT_EQ(out->messages, std::vector<std::uint32_t>{fonel::MidiProgram(10)});
        // With no song row selected, the song property dialog's timbre box follows the settings to
        // the same index.
        EXPECT_EQ(Ctl<QComboBox>(w->Box().PropertyDialog(), "cmbNeiro")->currentIndex(), 3)
            << "no row selected: the song dialog follows";
        Ctl<QComboBox>(d, "cmbNeiro")->setCurrentText("047: ハーブ");
        EXPECT_EQ(out->messages.back(), fonel::MidiProgram(46));

        Ctl<QComboBox>(d, "cmbTenpo")->setCurrentText("150");
        EXPECT_DOUBLE_EQ(w->Prefs().gTenpoUnit, 0.1);
        EXPECT_EQ(Ctl<QComboBox>(w->Box().PropertyDialog(), "cmbTenpo")->currentText(), "150");
        Ctl<QComboBox>(d, "cmbOnpu")->setCurrentText("D");
        EXPECT_DOUBLE_EQ(w->Prefs().gTenpoUnit, 0.2);
        EXPECT_EQ(Ctl<QTimer>(d, "Timer1")->interval(), 200);  // the sixteenth's own length at 15
        Ctl<QLineEdit>(d, "txtKT")->setText("20");
        // Typing into txtKT moves the scroll bar, the reverse of the link
        // CancelRestoresEveryControl relies on.
        EXPECT_EQ(Ctl<QScrollBar>(d, "VScroll1")->value(), 20);
        EXPECT_EQ(w->Prefs().KT, 20);
        Ctl<QLineEdit>(d, "txtKT")->setText("25");
        // 25 is beyond the accepted range, so KT keeps the last good value, 20, without any
        // prompt; the check at 732 finds none.
        EXPECT_EQ(w->Prefs().KT, 20) << "out of range: refused";

        Ctl<QComboBox>(d, "cmbInpuOn")->setCurrentIndex(0);
        EXPECT_EQ(w->Prefs().InpuOn, 0);
        Ctl<QRadioButton>(d, "optKey", 1)->setChecked(true);
        EXPECT_EQ(w->Keys().gKeyScheme, 1);
        // Key scheme 1 relabels the tie key in the note entry panel, so the change reaches that
        // panel at once.
        EXPECT_EQ(w->Entry().TieKey()->property("Tag").toString(), "Z");
        Ctl<QCheckBox>(d, "chkCur5")->setChecked(true);
        EXPECT_TRUE(w->Prefs().Cur5);
        Ctl<QLineEdit>(d, "txtName")->setText("名");
        EXPECT_EQ(w->Prefs().UserName, u"名");

        // Switching to row 1 reopens the output on "Port B"; the index shows it, since the pointer
        // may compare equal.
        Ctl<QComboBox>(d, "cmbPort")->setCurrentIndex(1);
        EXPECT_EQ(w->Midi().CurrentIndex(), 1);
        EXPECT_NE(w->MidiOut(), nullptr);  // the new port (its address may reuse the old one)
        d->cmdEnd_Click(0);
    });
    EXPECT_TRUE(prompt.asked.empty());
    // OK keeps the port chosen in the dialog, unlike Cancel in the previous test.
    EXPECT_EQ(w->Midi().CurrentIndex(), 1) << "OK keeps the port";
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"音色"), u"047: ハーブ");
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"テンポ"), u"150");
    // Scheme 1 is stored as its list of keyboard keys; StoredValuesComeBack shows a list of note
    // names read back as scheme 2.
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"キー割り当て"),
              u"A S D F G H J W E T Y U");
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"使用者"), u"名");
}

TEST_F(SettingsDialog, APortThatCannotOpenIsReported) {
    auto w = MakeWindow();
    WithSettings(w.get(), [&](dlgSet* d) {
        // Two recording ports plus "Gone", as MakeWindow set them up.
        EXPECT_EQ(Ctl<QComboBox>(d, "cmbPort")->count(), 3);
        Ctl<QComboBox>(d, "cmbPort")->setCurrentIndex(2);
        // Choosing "Gone" leaves the window with no output at all; the single kMsgNoMidiPort
        // message is checked after the callback.
        EXPECT_EQ(w->MidiOut(), nullptr) << "the program goes on without sound";
        // With no port open, a timbre change must neither send a message nor raise a second
        // prompt.
        Ctl<QComboBox>(d, "cmbNeiro")->setCurrentIndex(1);  // sends nothing, fails nothing
    });
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, fonel::kMsgNoMidiPort);
    // The callback ends without OK, and afterwards the port shown before the change is open again.
    EXPECT_NE(w->MidiOut(), nullptr) << "Cancel opens the port that was shown";
}

// Runs without the fixture and depends on the fonts installed on the test machine; IPAGothic must
// be present.
TEST(FontList, JapaneseFontsWithTheNoteFontFirst) {
    const QStringList f = fonel::FontFamilies();
    ASSERT_GE(f.size(), 2);
    EXPECT_EQ(f[0], "Fonel");
    EXPECT_EQ(f[1], "ＭＳ ゴシック");
    EXPECT_TRUE(f.contains("IPAGothic"));
    EXPECT_FALSE(f.contains("DejaVu Sans")) << "no Western font";
    // No family name starting with '@' may reach the list.
    for (const QString& n : f) EXPECT_FALSE(n.startsWith('@')) << n.toStdString();
    EXPECT_EQ(fonel::JapaneseMonospaceFamily(), "IPAGothic");
    // The settings font for "ＭＳ ゴシック" resolves to the system's Japanese monospace family.
    EXPECT_EQ(QFontInfo(fonel::SettingsFont("ＭＳ ゴシック", 9, false)).family(), "IPAGothic");
}

TEST_F(SettingsDialog, ResetButtonsResetTheirTab) {
    auto w = MakeWindow();
    WithSettings(w.get(), [&](dlgSet* d) {
        const struct {
            int tab;
            std::function<bool()> reset;  // the tab's controls are back to their defaults
        } cases[] = {
            {0,
             [&] {
                 return Ctl<QComboBox>(d, "cmbTenpo")->currentText() == "100" &&
                        !Ctl<QCheckBox>(d, "chkCur5")->isChecked() &&
                        Ctl<QComboBox>(d, "cmbNeiro")->currentIndex() == 0 &&
                        Ctl<QLineEdit>(d, "txtKT")->text() == "15";
             }},
            {1, [&] { return Ctl<QRadioButton>(d, "optKey", 0)->isChecked() && w->Keys().gKeyScheme == 0; }},
            {2,
             [&] {
                 return Ctl<QComboBox>(d, "cmbFSize", 0)->currentText() == "12" &&
                        Ctl<QLineEdit>(d, "txtFontPre", 1)->text() == "ABCDEFG" &&
                        w->Entry().Txt()->font().pointSize() == 12;
             }},
            {3, [&] { return Ctl<QListWidget>(d, "lstT")->selectedItems().size() == 39; }},
            {4, [&] { return Ctl<QLineEdit>(d, "txtName")->text() == "名"; }},
        };
        // Each round first dirties controls on every tab, then presses only tab c.tab's reset. The
        // check reads mostly that tab's controls, plus the window state that follows them.
        for (const auto& c : cases) {
            Ctl<QComboBox>(d, "cmbTenpo")->setCurrentText("200");
            Ctl<QCheckBox>(d, "chkCur5")->setChecked(true);
            Ctl<QComboBox>(d, "cmbNeiro")->setCurrentIndex(9);
            Ctl<QLineEdit>(d, "txtKT")->setText("3");
            Ctl<QRadioButton>(d, "optKey", 2)->setChecked(true);
            Ctl<QComboBox>(d, "cmbFSize", 0)->setEditText("40");
            Ctl<QLineEdit>(d, "txtFontPre", 1)->setText("q");
            // Families are set to only row 0 selected, so tab 3's reset must bring the count back
            // to 39.
            d->cmd_Click(1);
            Ctl<QListWidget>(d, "lstT")->item(0)->setSelected(true);
            Ctl<QLineEdit>(d, "txtName")->setText("名");
            // The reset buttons are indexed by tab number, 0–4.
            Ctl<QPushButton>(d, "cmdReset", c.tab)->click();
            // Tab 4's check expects the name typed just before to still stand after its reset.
            EXPECT_TRUE(c.reset()) << "tab " << c.tab;
        }
    });
}

TEST_F(SettingsDialog, TimbreOfASelectedSongIsLeftAlone) {
    const fs::path log = Ini().parent_path() / "log";
    fs::create_directories(log);
    fonel::IniFile song(log / "曲.ini");
    // One song file in log/ with its own timbre, so the music box has a row 0 that loading
    // selects.
    song.Set(fonel::kSongSection, u"Neiro", u"66");
    ASSERT_TRUE(song.Save());
    auto w = MakeWindow();
    ASSERT_EQ(w->Box().CurrentRow(), 0);
    ASSERT_TRUE(w->Box().IsRowSelected(0));
    // The song's dialog is set to timbre index 2 before the settings dialog opens.
    Ctl<QComboBox>(w->Box().PropertyDialog(), "cmbNeiro")->setCurrentIndex(2);
    // Unlike at 700, with a row selected the settings timbre must not override the song's own.
    WithSettings(w.get(), [&](dlgSet* d) { Ctl<QComboBox>(d, "cmbNeiro")->setCurrentIndex(4); });
    EXPECT_EQ(Ctl<QComboBox>(w->Box().PropertyDialog(), "cmbNeiro")->currentIndex(), 2);
}

TEST_F(SettingsDialog, FontSizes) {
    auto w = MakeWindow();
    WithSettings(w.get(), [&](dlgSet* d) {
        const struct {
            const char* typed;
            int size;                 // txt's size afterwards
            std::u16string_view msg;  // "" when none
        } cases[] = {
            {"1", 1, u""},
            {"12", 12, u""},
            {"", 12, u""},
            {"a", 12, u"数値しか入力できません。:Change:text=a"},
            {"0", 12, u"0は、入力できません。"},
            {"91", 12, u"数値しか入力できません。:Change:text=91"},
            {"90", 90, u""},
        };
        // The cases run in order and each starts from the size the one before left. "" and every
        // refused entry keep the last good size (12) and leave the preview at the same size.
        for (const auto& c : cases) {
            prompt.asked.clear();
            // setEditText fires the change checks. "0" has its own message, while "91" gets the
            // same non-number message as "a", so 90 is the largest size accepted.
            Ctl<QComboBox>(d, "cmbFSize", 0)->setEditText(QString::fromUtf8(c.typed));
            EXPECT_EQ(w->Entry().Txt()->font().pointSize(), c.size) << c.typed;
            EXPECT_EQ(Ctl<QLineEdit>(d, "txtFontPre", 0)->font().pointSize(), c.size) << c.typed;
            if (c.msg.empty()) {
                EXPECT_TRUE(prompt.asked.empty()) << c.typed;
            } else {
                ASSERT_EQ(prompt.asked.size(), 1u) << c.typed;
                EXPECT_EQ(prompt.asked[0].text, c.msg);
            }
        }
        // Leaving the box with a bad size says so; the size stays.
        Ctl<QComboBox>(d, "cmbFSize", 0)->setEditText("x");
        prompt.asked.clear();
        // A synthetic focus-out runs the LostFocus check on the bad text "x", which gives a second
        // message with a different suffix.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Ctl<QComboBox>(d, "cmbFSize", 0), &out);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, u"数値しか入力できません。:LostFocus");
        // The bad text changes nothing: the last good size, 90, from the final case, is still in
        // use.
        EXPECT_EQ(w->Entry().Txt()->font().pointSize(), 90);
        // A good size is restored before OK, so the stored size is 90 and not refused text.
        Ctl<QComboBox>(d, "cmbFSize", 0)->setEditText("90");
        // The key view's font follows family and bold at once, before any OK.
        Ctl<QComboBox>(d, "cmbFont", 1)->setCurrentText("Fonel");
        EXPECT_EQ(w->KeyView().Panel()->font().family(), "Fonel");
        Ctl<QCheckBox>(d, "chkFBold", 1)->setChecked(true);
        EXPECT_TRUE(w->KeyView().Panel()->font().bold());
        d->cmdEnd_Click(0);
    });
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"入力画面のフォントサイズ"), u"90");
}

TEST_F(SettingsDialog, EveryFamilySurvivesARestart) {
    {
        auto w = MakeWindow();
        WithSettings(w.get(), [&](dlgSet* d) {
            // cmd_Click(1) clears every family and cmd_Click(0) then selects them all, so the
            // selection goes through both buttons.
            d->cmd_Click(1);
            d->cmd_Click(0);
            Ctl<QLineEdit>(d, "txtName")->setText("ふぉね");
            d->cmdEnd_Click(0);
        });
        // The first window is closed before the second one is made on the same store, so the
        // second reads what the first stored on OK.
        w->Box().SetMusicSaved(w->Entry().NoteText());
        w->close();
    }
    auto w = MakeWindow();
    EXPECT_EQ(Ctl<QListWidget>(w->SettingsDialog(), "lstT")->selectedItems().size(), 39);
    // Every family flag came back true from the file, not just the 39 list rows.
    for (bool b : w->Prefs().Families) EXPECT_TRUE(b);
    EXPECT_EQ(w->Prefs().UserName, u"ふぉね");
    EXPECT_EQ(Ctl<QLineEdit>(w->SettingsDialog(), "txtName")->text(), "ふぉね");
}

// A Fonel.ini that an editor saved with a UTF-8 mark in front of its CP932
// text: read as CP932 (the user is known, no wizard comes), and an OK keeps
// every section and every key the program does not know.
TEST_F(SettingsDialog, AByteOrderMarkBeforeCp932TextIsReadAndKept) {
    // ソ ends in a trail byte equal to the backslash byte. Followed by a real backslash, the
    // unknown key's value checks that both bytes come back as written.
    const std::u16string text =
        u"[設定]\r\n使用者=ふぉね\r\n携帯タイプ=Type-C,\r\n初期設定=済\r\n"
        u"[メイル]\r\nSMTP=smtp.mail.example.ne.jp,\r\n[独自]\r\n未知=ソ\\\r\n";
    const fonel::Bytes cp932 = fonel::Cp932Encode(text);
    // A UTF-8 mark (EF BB BF) followed by CP932 text, as an editor may save it.
    std::ofstream(Ini(), std::ios::binary) << "\xEF\xBB\xBF" << std::string(cp932.begin(), cp932.end());
    // The wizard is allowed to come, so wizardShown_ can prove it stayed away.
    auto w = MakeWindow(true);
    EXPECT_FALSE(wizardShown_) << "the store is set up";
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(w->Prefs().UserName, u"ふぉね");
    // "Type-C," selects row 2.
    EXPECT_TRUE(Ctl<QListWidget>(w->SettingsDialog(), "lstT")->item(2)->isSelected());
    WithSettings(w.get(), [](dlgSet* d) { d->cmdEnd_Click(0); });
    EXPECT_TRUE(prompt.asked.empty());
    fonel::IniFile ini(Ini());
    ASSERT_TRUE(ini.Load());
    // All three sections survive the OK in their order, including the one the program knows
    // nothing of.
    EXPECT_EQ(ini.Sections(), (std::vector<std::u16string>{u"設定", u"メイル", u"独自"}));
    EXPECT_EQ(ini.Get(fonel::kSetSection, u"使用者"), u"ふぉね");
    EXPECT_EQ(ini.Get(fonel::kSetSection, fonel::kSetupDoneKey), fonel::kSetupDoneValue);
    EXPECT_EQ(ini.Get(u"メイル", u"SMTP"), u"smtp.mail.example.ne.jp,");
    EXPECT_EQ(ini.Get(u"独自", u"未知"), u"ソ\\");
}

// Fonel.ini in UTF-8 (with or without a mark), or in CP932 with bytes it
// leaves undefined: the store is set up (no wizard), the user's name comes
// as written, an OK is not refused for it, and the file keeps its encoding
// and every line the dialog does not set.
TEST_F(SettingsDialog, EveryKindOfFonelIniIsReadAndKept) {
    const std::u16string tail = u"\r\n携帯タイプ=Type-C,\r\n初期設定=済\r\n[独自]\r\n未知=";
    const fonel::Bytes cp = fonel::Cp932Encode(u"[設定]\r\n使用者=ふぉね");
    const fonel::Bytes cpTail = fonel::Cp932Encode(tail);
    // CP932 with bytes the encoding leaves undefined, 0x80 after the name and A0 FD in the unknown
    // value. The cases expect each such byte b to be read as U+EF00+b (0x80 to U+EF80).
    const std::string cp932 = std::string(cp.begin(), cp.end()) + "\x80" +
                              std::string(cpTail.begin(), cpTail.end()) + "\xa0\xfd\r\n";
    const std::string utf8 = fonel::ToUtf8(u"[設定]\r\n使用者=é😀" + tail + u"한♫\r\n");
    // 0xFF is no part of any UTF-8 character, and E3 81 starts a three-byte character whose last
    // byte never comes. They are read as U+EFFF, U+EFE3 and U+EF81.
    const std::string stray =
        fonel::ToUtf8(u"[設定]\r\n使用者=é😀") + "\xff" + fonel::ToUtf8(tail + u"한") + "\xe3\x81\r\n";
    const struct Case {
        const char* what;
        std::string file;
        std::u16string user, other;
        fonel::TextEncoding encoding;
    } cases[] = {
        {"CP932 with undefined bytes", cp932, u"ふぉね\uEF80", u"\uEFA0\uEFFD", fonel::TextEncoding::Cp932},
        {"UTF-8 without a mark", utf8, u"é😀", u"한♫", fonel::TextEncoding::Utf8},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, u"é😀", u"한♫", fonel::TextEncoding::Utf8},
        // An editor's slip: a byte that is no part of a character, and a
        // character cut short.
        {"UTF-8 with a mark and bytes of no character", "\xEF\xBB\xBF" + stray, u"é😀\uEFFF",
         u"한\uEFE3\uEF81", fonel::TextEncoding::Utf8},
        {"UTF-8 without a mark, with bytes of no character", stray, u"é😀\uEFFF", u"한\uEFE3\uEF81",
         fonel::TextEncoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // State from the previous round is reset, because one fixture serves all five files.
        wizardShown_ = false;
        prompt.asked.clear();
        // trunc replaces the previous round's file completely.
        std::ofstream(Ini(), std::ios::binary | std::ios::trunc) << c.file;
        auto w = MakeWindow(true);
        EXPECT_FALSE(wizardShown_) << "the store is set up";
        EXPECT_EQ(w->Prefs().UserName, c.user);
        EXPECT_TRUE(Ctl<QListWidget>(w->SettingsDialog(), "lstT")->item(2)->isSelected());
        WithSettings(w.get(), [](dlgSet* d) { d->cmdEnd_Click(0); });
        EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
        std::ifstream in(Ini(), std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file's own lines (the mark with the first) stand as they were,
        // in their order, among the lines written.
        std::size_t at = 0;
        // Each CR LF–ended line of the original must appear in the result in order. Every search
        // starts just past the previous match, and the first line includes the mark when there is
        // one.
        for (std::size_t from = 0, end; (end = c.file.find("\r\n", from)) != std::string::npos;
             from = end + 2) {
            at = after.find(c.file.substr(from, end + 2 - from), at);
            ASSERT_NE(at, std::string::npos) << c.file.substr(from, end - from);
            at += end + 2 - from;
        }
        // The result starts with the file's own first 4 bytes, so a mark stays in front and no
        // line is written before it.
        EXPECT_EQ(after.rfind(c.file.substr(0, 4), 0), 0u);
        fonel::IniFile ini(Ini());
        ASSERT_TRUE(ini.Load());
        // The file stays in the encoding it was found in.
        EXPECT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(ini.Sections(), (std::vector<std::u16string>{u"設定", u"独自"}));
        EXPECT_EQ(ini.Get(fonel::kSetSection, u"使用者"), c.user);
        EXPECT_EQ(ini.Get(u"独自", u"未知"), c.other);
        // This window is closed before the next round writes a new Fonel.ini.
        w->close();
    }
}

// The README's hand edit of Fonel.ini, typed from a terminal in UTF-8 into
// the program's CP932 file: every setting is read (name, families, mail
// history, the port's device), an OK and the cable window's save are not
// refused, and every line keeps its bytes; the cable window's new keys go
// into the typed section in its UTF-8.
TEST_F(SettingsDialog, TheReadmesCableLineTypedInUtf8KeepsEverySetting) {
    {
        // Builds a normal CP932 Fonel.ini through the program's own writers, with defaults for
        // tabs 0–4, one family (row 2) and a mail history.
        fonel::IniFile ini(Ini());
        ini.StartNew();
        fonel::Settings s;
        for (int tab = 0; tab <= 4; ++tab) fonel::SetDefaults(s, tab);
        s.UserName = u"ふぉね";
        s.Families.fill(false);
        s.Families[2] = true;
        fonel::SaveSettings(ini, s);
        ini.Set(fonel::kSetSection, fonel::kSetupDoneKey, fonel::kSetupDoneValue);
        ini.Set(fonel::kMailSection, u"MYADDR", u"ふぉね@example.test,me@example.test,");
        ASSERT_TRUE(ini.Save());
        ASSERT_EQ(ini.Encoding(), fonel::TextEncoding::Cp932);
    }
    // Appends a section typed in UTF-8 to the CP932 file, so the file holds both encodings.
    const std::string typed = fonel::ToUtf8(u"[ケーブル接続]\r\nCOM3=/dev/ttyUSB1\r\n");
    std::ofstream(Ini(), std::ios::binary | std::ios::app) << typed;
    // The exact bytes before the program opens the file; both OK and the cable save are compared
    // with them.
    std::ifstream in0(Ini(), std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in0)), std::istreambuf_iterator<char>());

    auto w = MakeWindow(true);
    EXPECT_FALSE(wizardShown_) << "the store is set up";
    EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
    EXPECT_EQ(w->Prefs().UserName, u"ふぉね");
    auto* lstT = Ctl<QListWidget>(w->SettingsDialog(), "lstT");
    // Exactly row 2 is selected, as stored.
    for (int i = 0; i < lstT->count(); ++i) EXPECT_EQ(lstT->item(i)->isSelected(), i == 2) << i;

    WithSettings(w.get(), [](dlgSet* d) { d->cmdEnd_Click(0); });
    EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
    auto fileNow = [this] {
        std::ifstream in(Ini(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // An OK with nothing changed rewrites no byte of the mixed file.
    EXPECT_EQ(fileNow(), before) << "nothing changed, no byte changes";

    {
        // The cable window reads the same Fonel.ini. Port index 2 must show the device written on
        // the typed COM3 line.
        frmComm comm(Ini(), Ctx().secrets, prompt);
        Ctl<QComboBox>(&comm, "cmbPort")->setCurrentIndex(2);
        EXPECT_EQ(Ctl<QLabel>(&comm, "lblDevice")->text(), QStringLiteral("/dev/ttyUSB1"));
        comm.SaveCommSetting();
    }
    EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
    const std::string after = fileNow();
    // The cable save only adds bytes: everything before stays a prefix.
    ASSERT_EQ(after.rfind(before, 0), 0u) << "every line before stays, the new keys follow the typed ones";
    // Everything from the typed section onward, including the new keys, is still UTF-8, so they
    // went into the typed section in its own encoding.
    EXPECT_TRUE(fonel::IsUtf8(after.substr(before.size() - typed.size())));
    EXPECT_NE(after.find("PORT=2\r\n", before.size()), std::string::npos);
    // Read back by section, so the UTF-8 section and the CP932 ones each yield their values.
    fonel::IniFile back(Ini(), fonel::IniReading::BySection);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.Get(u"ケーブル接続", u"COM3"), u"/dev/ttyUSB1");
    EXPECT_EQ(back.Get(fonel::kSetSection, u"使用者"), u"ふぉね");

    // The mail history as written, and the mail account saved into its
    // CP932 section beside the typed one.
    w->tbTop_ButtonClick("Mail");
    ASSERT_NE(w->MailWindow(), nullptr);
    auto* mine = Ctl<QComboBox>(w->MailWindow(), "cmbMail3");
    // The comma list in MYADDR yields two addresses in the mail window.
    ASSERT_EQ(mine->count(), 2);
    EXPECT_EQ(mine->itemText(0), QStringLiteral("ふぉね@example.test"));
    w->MailWindow()->close();
    // The song is marked saved, then the mail window and the main window are closed; no prompt may
    // appear.
    w->Box().SetMusicSaved(w->Entry().NoteText());
    w->close();
    EXPECT_TRUE(prompt.asked.empty()) << fonel::ToUtf8(prompt.asked.empty() ? u"" : prompt.asked[0].text);
    // Every line of the file keeps its bytes, in its order, among those written.
    const std::string last = fileNow();
    std::size_t at = 0;
    // Same in-order check as in EveryKindOfFonelIniIsReadAndKept: every line of the file after the
    // cable save still stands in the final file.
    for (std::size_t from = 0, end; (end = after.find("\r\n", from)) != std::string::npos; from = end + 2) {
        at = last.find(after.substr(from, end + 2 - from), at);
        ASSERT_NE(at, std::string::npos) << after.substr(from, end - from);
        at += end + 2 - from;
    }
    fonel::IniFile end(Ini(), fonel::IniReading::BySection);
    ASSERT_TRUE(end.Load());
    EXPECT_EQ(end.Get(u"ケーブル接続", u"COM3"), u"/dev/ttyUSB1");
    EXPECT_EQ(end.Get(fonel::kMailSection, u"MYADDR"), u"ふぉね@example.test,me@example.test,");
}

// Text the dialog writes is checked as Fonel.ini will keep it: a character
// typed after a lead byte kept from the file (the two would be another
// character), a pasted private-use character that would be written as a
// katakana's byte, a character CP932 lacks in a preview text are named,
// never written "?"; the name as read is kept byte for byte.
TEST_F(SettingsDialog, TextFonelIniCannotKeepIsNamed) {
    const fonel::Bytes head = fonel::Cp932Encode(u"[設定]\r\n使用者=ふぉね");
    const fonel::Bytes tail = fonel::Cp932Encode(u"\r\n携帯タイプ=Type-C,\r\n初期設定=済\r\n");
    // The name ends with a lone lead byte, 0x82, that is read back as U+EF82.
    const std::string file =
        std::string(head.begin(), head.end()) + "\x82" + std::string(tail.begin(), tail.end());
    std::ofstream(Ini(), std::ios::binary) << file;
    auto w = MakeWindow(true);
    ASSERT_EQ(w->Prefs().UserName, u"ふぉね\uEF82");
    const QString read = QString::fromStdU16String(u"ふぉね\uEF82");
    // Each case types one text, presses OK and expects a refusal naming the character: a byte
    // written from a kept lead byte shows as <82>, and a private-use U+EFA1 as <A1>.
    const struct {
        const char* box;
        QString typed;
        std::u16string named;
    } cases[] = {
        {"txtName", read + QStringLiteral("あ"), u"お名前に保存できない文字があります：<82>あ"},
        {"txtName", read + QStringLiteral("a"), u"お名前に保存できない文字があります：<82>a"},
        {"txtName", QStringLiteral("ふぉね") + QChar(0xEFA1), u"お名前に保存できない文字があります：<A1>"},
        {"txtFontPre1", QStringLiteral("ABC♪é"),
         u"着信音入力手順表示画面のプレビューに保存できない文字があります：é"},
    };
    // Every case starts from the settings as loaded, since each refused OK changes neither the
    // name nor preview 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompt.asked.clear();
        bool stayed = false;
        WithSettings(w.get(), [&](dlgSet* d) {
            Ctl<QLineEdit>(d, c.box)->setText(c.typed);
            d->cmdEnd_Click(0);
            stayed = d->isVisible();
        });
        // The refused OK leaves the dialog open after exactly one message.
        EXPECT_TRUE(stayed);
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].text, c.named);
        EXPECT_EQ(w->Prefs().UserName, u"ふぉね\uEF82");
        EXPECT_EQ(w->Prefs().FontPreview[1], u"ABCDEFG");
    }
    prompt.asked.clear();
    WithSettings(w.get(), [&](dlgSet* d) {
        // The dialog still shows the name exactly as it was read, with the lone lead byte.
        EXPECT_EQ(Ctl<QLineEdit>(d, "txtName")->text(), read);
        d->cmdEnd_Click(0);
    });
    EXPECT_TRUE(prompt.asked.empty());
    std::ifstream in(Ini(), std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // head.begin() + 8 skips "[設定]\r\n" (1 + 2 + 2 + 1 + 2 bytes in CP932). What remains is the
    // name line, which must still end in 0x82 CR LF.
    const std::string line = std::string(head.begin() + 8, head.end()) + "\x82\r\n";
    EXPECT_NE(after.find(line), std::string::npos) << "the name's line is kept";
}

TEST_F(SettingsDialog, StoredValuesComeBack) {
    {
        fonel::IniFile ini(Ini());
        // 250 is not a tempo the combo box offers, so the box falls back to "100"; the unit is
        // 60/100 = 0.6 with note E.
        ini.Set(fonel::kSetSection, u"テンポ", u"250");
        ini.Set(fonel::kSetSection, u"テンポの音符", u"E");
        ini.Set(fonel::kSetSection, u"キー割り当て", u"C D E F G A B #C #D #F #G #A");
        // Two names select rows 2 and 26 and nothing else.
        ini.Set(fonel::kSetSection, u"携帯タイプ", u"Type-C,Type-AA,");
        // An empty preview stays empty, while preview 1 keeps its default.
        ini.Set(fonel::kSetSection, u"入力画面のフォントプレビュー", u"");
        // A key the dialog does not set survives an OK untouched.
        ini.Set(fonel::kSetSection, u"音の状態", u"secret");
        ASSERT_TRUE(ini.Save());
    }
    auto w = MakeWindow();
    dlgSet* d = w->SettingsDialog();
    EXPECT_EQ(Ctl<QComboBox>(d, "cmbTenpo")->currentText(), "100");
    EXPECT_DOUBLE_EQ(w->Prefs().gTenpoUnit, 0.6);
    EXPECT_EQ(w->Keys().gKeyScheme, 2);
    EXPECT_TRUE(Ctl<QRadioButton>(d, "optKey", 2)->isChecked());
    ASSERT_EQ(Ctl<QListWidget>(d, "lstT")->selectedItems().size(), 2);
    EXPECT_TRUE(Ctl<QListWidget>(d, "lstT")->item(2)->isSelected());
    EXPECT_TRUE(Ctl<QListWidget>(d, "lstT")->item(26)->isSelected());
    EXPECT_EQ(Ctl<QLineEdit>(d, "txtFontPre", 0)->text(), "");
    EXPECT_EQ(Ctl<QLineEdit>(d, "txtFontPre", 1)->text(), "ABCDEFG");
    WithSettings(w.get(), [](dlgSet* d) { d->cmdEnd_Click(0); });
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"音の状態"), u"secret");
    // After OK the out-of-list tempo is replaced by the value the dialog shows.
    EXPECT_EQ(fonel::IniFile::ReadValue(Ini(), fonel::kSetSection, u"テンポ"), u"100");
}

TEST_F(SettingsDialog, TestScalePlaysAndStopsWithTheDialog) {
    auto w = MakeWindow();
    fonel::RecordingMidiOut* out = Out(w.get());
    WithSettings(w.get(), [&](dlgSet* d) {
        // Timer1 runs as soon as the dialog is shown.
        EXPECT_TRUE(Ctl<QTimer>(d, "Timer1")->isActive());
        out->messages.clear();
        QTest::mouseClick(Ctl<QPushButton>(d, "cmdTest"), Qt::LeftButton);
        EXPECT_EQ(Ctl<QPushButton>(d, "cmdTest")->text(), "停止(&P)");
        // Ticks are driven by hand. The first plays note 60 and waits 600 ms; the second ends it
        // and waits 1 ms; the third starts note 62.
        d->Timer1_Timer();
        EXPECT_EQ(Ctl<QTimer>(d, "Timer1")->interval(), 600);
        d->Timer1_Timer();
        EXPECT_EQ(Ctl<QTimer>(d, "Timer1")->interval(), 1);
        d->Timer1_Timer();
        EXPECT_EQ(out->messages, (std::vector<std::uint32_t>{fonel::MidiNoteOn(60), fonel::MidiNoteOff(60),
                                                             fonel::MidiNoteOn(62)}));
        // Cancel stops the timer and ends note 62. The search starts past the three messages
        // already checked, so the note-off found must be a new one.
        d->cmdEnd_Click(1);
        EXPECT_FALSE(Ctl<QTimer>(d, "Timer1")->isActive());
        EXPECT_NE(std::find(out->messages.begin() + 3, out->messages.end(), fonel::MidiNoteOff(62)),
                  out->messages.end())
            << "no note is left sounding";
        EXPECT_EQ(Ctl<QPushButton>(d, "cmdTest")->text(), "でドレミ…を試聴(&P)");
    });
}

// Pictures of the five tabs, for a person to look at: only when
// FONEL_SHOT_DIR names a folder.
TEST_F(SettingsDialog, Screenshots) {
    const QString dir = qEnvironmentVariable("FONEL_SHOT_DIR");
    // Skipped unless FONEL_SHOT_DIR names a folder, so normal runs write no files.
    if (dir.isEmpty()) GTEST_SKIP() << "FONEL_SHOT_DIR not set";
    auto w = MakeWindow();
    WithSettings(w.get(), [&](dlgSet* d) {
        for (int i = 0; i < 5; ++i) {
            Ctl<QTabWidget>(d, "SSTab1")->setCurrentIndex(i);
            // The wait gives each tab time to lay out and paint before it is grabbed.
            QTest::qWait(150);
            EXPECT_TRUE(d->grab().save(QDir(dir).filePath(QStringLiteral("dlgSet-tab%1.png").arg(i))));
        }
    });
}

// The settings dialog reaches the other windows only through the settings:
// each change is announced, and the window and song dialog follow it.
TEST_F(SettingsDialog, ChangesReachTheOtherWindowsThroughTheSettings) {
    auto w = MakeWindow();
    QList<SettingsModel::Aspect> heard;
    // The window is the connection's context, so the lambda is dropped with the window before
    // heard goes out of scope.
    QObject::connect(&Ctx().settings, &SettingsModel::Changed, w.get(),
                     [&](SettingsModel::Aspect a) { heard << a; });
    WithSettings(w.get(), [&](dlgSet* d) {
        heard.clear();
        // The tempo is chosen by index here, so the change takes the same path as a user's pick
        // from the list.
        Ctl<QComboBox>(d, "cmbTenpo")->setCurrentIndex(Ctl<QComboBox>(d, "cmbTenpo")->findText("150"));
        EXPECT_TRUE(heard.contains(SettingsModel::Tempo));
        EXPECT_EQ(Ctl<QComboBox>(w->Box().PropertyDialog(), "cmbTenpo")->currentText(), "150");
        heard.clear();
        Ctl<QCheckBox>(d, "chkFBold", 1)->setChecked(!Ctl<QCheckBox>(d, "chkFBold", 1)->isChecked());
        EXPECT_TRUE(heard.contains(SettingsModel::Font));
        EXPECT_EQ(w->KeyView().Panel()->font().bold(), Ctl<QCheckBox>(d, "chkFBold", 1)->isChecked());
        heard.clear();
        Ctl<QRadioButton>(d, "optKey", 1)->setChecked(true);
        EXPECT_TRUE(heard.contains(SettingsModel::Keys));
        EXPECT_EQ(w->Keys().gKeyScheme, 1);
        d->cmdEnd_Click(0);
    });
    // The song dialog's tempo shows in the settings dialog the next time.
    Ctl<QComboBox>(w->Box().PropertyDialog(), "cmbTenpo")
        ->setCurrentIndex(Ctl<QComboBox>(w->Box().PropertyDialog(), "cmbTenpo")->findText("120"));
    EXPECT_EQ(Ctx().settings.Values().TenpoIndex,
              Ctl<QComboBox>(w->Box().PropertyDialog(), "cmbTenpo")->currentIndex());
    // When the settings dialog opens again it shows the tempo the song dialog chose.
    WithSettings(w.get(), [&](dlgSet* d) { EXPECT_EQ(Ctl<QComboBox>(d, "cmbTenpo")->currentText(), "120"); });
}
