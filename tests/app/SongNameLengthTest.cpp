// A song name too long to be saved is refused by the song dialogs with a
// message, never cut silently; the longest name they take is saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "Controls.h"
#include "NameDialogAnswers.h"
#include "melody/NoteEntryPanel.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "songstore/SongFile.h"
#include "songstore/dlgM.h"
#include "songstore/dlgMName.h"
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace fs = std::filesystem;

namespace {

class SongNameLength : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ctx = fonel::test::MakeContext(home.path(), prompt);
        w = std::make_unique<frmFonel>(*ctx);
        w->SetShowSplash(false);
        w->SetShowWizard(false);
        w->SetLoadStep("OpenMidi", [p = w.get(), this] { p->SetMidiOut(&midi); });
        w->Form_Load();
        prompt.asked.clear();
    }
    std::vector<std::u16string> Said() const {
        std::vector<std::u16string> out;
        for (const auto& a : prompt.asked) out.push_back(a.text);
        return out;
    }
    fs::path Root() const { return fs::path(QFile::encodeName(home.path()).toStdString()); }

    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    fonel::RecordingMidiOut midi;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<frmFonel> w;
};

const QString kTooLong = QString(80, QChar(u'曲'));  // 240 bytes
const QString kLongest = QString(78, QChar(u'曲'));  // 234 bytes
const std::u16string kThree = u"3バイトの文字（かな・漢字・全角の文字・半角カナ）";
// Names refused, what is said (the length as a file name counts it), and
// the name in its song file's form, which the song dialog's box shows then.
const struct TooLong {
    QString name;
    std::u16string said;
    QString stored;
} kRefused[] = {
    {kTooLong, u"曲名が長すぎます（240バイト）。234バイトまでにして下さい。\n数え方：" + kThree + u"80字。",
     kTooLong},
    {QString(100, QChar(u'ｱ')),
     u"曲名が長すぎます（300バイト）。234バイトまでにして下さい。\n数え方：" + kThree + u"100字。",
     QString(100, QChar(u'ｱ'))},
    {QString(79, QChar(u'Ａ')),
     u"曲名が長すぎます（237バイト）。234バイトまでにして下さい。\n数え方：" + kThree + u"79字。",
     QString(79, QChar(u'Ａ'))},
};
// Names that fit as typed but not in their song file's form (¥ as ￥, ¢ as
// ￠): both song dialogs refuse them as they would be stored.
const TooLong kLongerAsStored[] = {
    {QString(77, QChar(u'曲')) + QString::fromUtf16(u"¥1"),
     u"曲名が長すぎます（235バイト）。234バイトまでにして下さい。\n数え方：1バイトの文字（半角の英数字・記号"
     u"）1字、" +
         kThree + u"78字。\n「¥」は「￥」として保存されるため、その形で数えています。",
     QString(77, QChar(u'曲')) + QString::fromUtf16(u"￥1")},
    {QString(117, QChar(u'¢')),
     u"曲名が長すぎます（351バイト）。234バイトまでにして下さい。\n数え方：" + kThree +
         u"117字。\n「¢」は「￠」として保存されるため、その形で数えています。",
     QString(117, QChar(u'￠'))},
};
// Names the song dialog takes, and the form it takes them in: the box and
// the song's name show what the song file will hold.
const struct Taken {
    QString name, stored;
} kTaken[] = {
    {QString(76, QChar(u'曲')) + QString::fromUtf16(u"¥1"),
     QString(76, QChar(u'曲')) + QString::fromUtf16(u"￥1")},
    {QString(78, QChar(u'¢')), QString(78, QChar(u'￠'))},
};

}  // namespace

TEST_F(SongNameLength, TheSongDialogRefusesANameTooLongToSave) {
    dlgM* d = w->Box().PropertyDialog();
    ASSERT_NE(d, nullptr);
    QLineEdit* name = Ctl<QLineEdit>(d, "txt", 0);
    // Leaving the field makes the name safe but does not cut it.
    name->setText(kTooLong + ":");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(name, &out);
    EXPECT_EQ(name->text(), kTooLong + "：");
    std::vector<TooLong> refused(std::begin(kRefused), std::end(kRefused));
    refused.insert(refused.end(), std::begin(kLongerAsStored), std::end(kLongerAsStored));
    for (const TooLong& c : refused) {
        prompt.asked.clear();
        name->setText(c.name);
        d->cmdEnd_Click(0);  // OK
        EXPECT_EQ(Said(), std::vector<std::u16string>{c.said});
        EXPECT_FALSE(w->Box().DialogOK());
        EXPECT_EQ(name->text().toStdString(), c.stored.toStdString())
            << "the name is left, as it would be stored, for the user to shorten";
        EXPECT_NE(w->Box().SongName(), c.name);
        EXPECT_NE(w->Box().SongName(), c.stored);
    }
    // Names that fit in their file's form are taken in it.
    for (const Taken& c : kTaken) {
        prompt.asked.clear();
        name->setText(c.name);
        d->cmdEnd_Click(0);
        EXPECT_EQ(Said(), std::vector<std::u16string>{});
        EXPECT_TRUE(w->Box().DialogOK());
        EXPECT_EQ(name->text().toStdString(), c.stored.toStdString());
        EXPECT_EQ(w->Box().SongName().toStdString(), c.stored.toStdString());
    }

    // The longest name the dialog takes is saved.
    prompt.asked.clear();
    name->setText(kLongest);
    d->cmdEnd_Click(0);
    EXPECT_TRUE(w->Box().DialogOK());
    EXPECT_EQ(w->Box().SongName(), kLongest);
    w->Entry().SetNoteText("C中ド ");
    EXPECT_TRUE(w->Box().SaveM()) << (prompt.asked.empty()
                                          ? ""
                                          : QString::fromStdU16String(prompt.asked[0].text).toStdString());
    EXPECT_TRUE(fs::is_regular_file(Root() / "log" / (kLongest.toStdString() + ".ini")));
}

TEST_F(SongNameLength, TheReceivedNameDialogRefusesANameTooLongToSave) {
    dlgMName d(w.get(), prompt, "abc");
    QLineEdit* name = Ctl<QLineEdit>(&d, "txtName");
    for (const TooLong& c : kRefused) {
        prompt.asked.clear();
        name->setText(c.name);
        d.cmdEnd_Click(2);  // rename
        EXPECT_EQ(Said(), std::vector<std::u16string>{c.said});
        EXPECT_EQ(d.Answer(), -1) << "the dialog stays";
    }
    name->setText(kLongest);
    d.cmdEnd_Click(2);
    EXPECT_EQ(d.Answer(), 2);
    EXPECT_EQ(d.Name(), kLongest);
}

// The received-name dialog, shown for a name that meets a stored song, judges
// a name typed there as it will be stored: one longer in its file's form is
// refused with its length as stored, and nothing is cut after it was taken.
TEST_F(SongNameLength, TheReceivedNameDialogJudgesANameAsItWillBeStored) {
    std::ofstream(Root() / "log" / "abc.ini", std::ios::binary)
        << "[\x8b\xc8\x8f\xee\x95\xf1]\r\nName=abc\r\n";
    QStringList typed;
    for (const TooLong& c : kLongerAsStored) typed << c.name;
    typed << kLongest;
    NameDialogAnswers answers(typed);
    std::u16string name = u"abc";
    const bool stored = w->Box().Songs().ChkMusicName(name);
    answers.Stop();
    EXPECT_TRUE(stored);
    EXPECT_EQ(QString::fromStdU16String(name), kLongest);
    std::vector<std::u16string> want;
    for (const TooLong& c : kLongerAsStored) want.push_back(c.said);
    EXPECT_EQ(Said(), want);
}
