// The mail dialog (offscreen): as the mail type changes the send, receive and
// close buttons stay where they are, and the receive button and destination
// box, greyed for the URL notice, say why; the server boxes show a usual host
// name whole, and the SMTP server copied into an empty POP3 box is replaced
// by what the user types there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <map>

#include "Controls.h"
#include "mail/dlgMail.h"
#include "shell/frmFonel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

const QString kNoticeOnlySends =
    QStringLiteral("iメロディURL通知は送信専用です。受信するときは、ほかのメールの種類を選んで下さい。");
const QString kNoticeTakesNoDestination =
    QStringLiteral("iメロディURL通知は「通知サービスのアドレス」に送ります。宛先は使いません。");

}  // namespace

TEST(MailDialogLayout, ButtonsKeepTheirPlaceInEveryMailType) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.SetShowSplash(false);
    w.SetShowWizard(false);
    w.Form_Load();
    w.tbTop_ButtonClick("Mail");
    dlgMail* d = w.MailWindow();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isVisible());

    const char* const buttons[] = {"cmdMail0", "cmdMail1", "cmdEnd", "cmdLog"};
    // "x,y wxh" in the dialog.
    auto place = [&](const char* name) {
        auto* b = Ctl<QPushButton>(d, name);
        const QPoint p = b->mapTo(d, QPoint(0, 0));
        return QStringLiteral("%1,%2 %3x%4")
            .arg(p.x())
            .arg(p.y())
            .arg(b->width())
            .arg(b->height())
            .toStdString();
    };
    std::map<std::string, std::string> first;
    // Each type reached from the one before, and the notice left again.
    for (int type : {0, 1, 2, 3, 4, 2, 4, 0}) {
        SCOPED_TRACE(type);
        d->SetMailType(type);
        QApplication::processEvents();
        for (const char* name : buttons) {
            const std::string r = place(name);
            if (!first.count(name)) first[name] = r;
            EXPECT_EQ(r, first[name]) << name;
        }
        auto* receive = Ctl<QPushButton>(d, "cmdMail1");
        EXPECT_EQ(receive->isEnabled(), type != 4);
        EXPECT_EQ(receive->toolTip().toStdString(), (type == 4 ? kNoticeOnlySends : QString()).toStdString());
        // The notice goes to the notice service: the destination is not used.
        auto* to = Ctl<QComboBox>(d, "cmbMail2");
        EXPECT_EQ(to->isEnabled(), type != 4);
        EXPECT_EQ(to->toolTip().toStdString(),
                  (type == 4 ? kNoticeTakesNoDestination : QString()).toStdString());
        EXPECT_TRUE(Ctl<QPushButton>(d, "cmdMail0")->isEnabled());
    }
    d->close();
    w.SetAppEnding(true);
}

TEST(MailDialogLayout, ServerBoxesShowAHostNameAndTheCopyIsReplaced) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(home.path(), prompt);
    frmFonel w(*ctx);
    w.SetShowSplash(false);
    w.SetShowWizard(false);
    w.Form_Load();
    w.tbTop_ButtonClick("Mail");
    dlgMail* d = w.MailWindow();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    if (const QString dir = qEnvironmentVariable("FONEL_SHOT_DIR"); !dir.isEmpty())
        d->grab().save(QDir(dir).filePath("dlgMail.png"));
    const QString host = QStringLiteral("smtp.mail.example.ne.jp");
    auto* smtp = Ctl<QComboBox>(d, "cmbMail0");
    auto* pop3 = Ctl<QComboBox>(d, "cmbMail1");
    for (QComboBox* box : {smtp, pop3}) {
        // What the box's text area holds, without its margins (2 px a side).
        QLineEdit* e = box->lineEdit();
        EXPECT_GE(e->width() - e->textMargins().left() - e->textMargins().right() - 4,
                  e->fontMetrics().horizontalAdvance(host))
            << box->objectName().toStdString() << " is " << box->width() << " px wide";
    }

    smtp->setEditText(QString());
    pop3->setEditText(QString());
    smtp->setFocus();
    QTest::keyClicks(smtp, host);
    // The user clicks into the POP3 box after "smtp." and types its name.
    QLineEdit* e = pop3->lineEdit();
    QTest::mouseClick(e, Qt::LeftButton, {},
                      QPoint(e->fontMetrics().horizontalAdvance("smtp.") + 3, e->height() / 2));
    QApplication::processEvents();
    ASSERT_TRUE(pop3->hasFocus());
    QTest::keyClicks(e, QStringLiteral("pop.mail.example.ne.jp"));
    EXPECT_EQ(pop3->currentText().toStdString(), "pop.mail.example.ne.jp");
    EXPECT_EQ(smtp->currentText(), host);
    d->close();
    w.SetAppEnding(true);
}
