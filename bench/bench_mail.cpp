// Mail as the user waits for it: from a click on the mail dialog's button
// (送信 or 受信, in the shown main window) to the send and receive buttons
// enabled again, with the dialog opened anew from the toolbar before every
// click (not timed), against real servers on loopback (aiosmtpd and dovecot,
// as the mail tests start them). In the same run, Python's plain smtplib and
// poplib do the same on the same servers, and each figure is reported as a
// ratio to them:
//  - sending one iメロディ mail, smtplib sending the very same bytes;
//  - receiving 50 song mails into the music box (each becomes a song with
//    its key texts), beside poplib's STAT, LIST and RETR of the same mails.
// Both run with 0 and 20,000 songs in the store. Beside them, Fonel's
// exchange alone on its worker (nothing shown, nothing stored).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <sys/stat.h>

#include "../tests/app/MailServers.h"
#include "../tests/core/mail/RecvMailTestHost.h"
#include "BenchStore.h"
#include "BenchWindow.h"
#include "mail/MailSession.h"
#include "mail/MailWorker.h"
#include "mail/RecvMailParser.h"
#include "mail/dlgMail.h"
#include "melody/NoteEntryPanel.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using fonel::testing::MailServers;

MailServers* gServers = nullptr;
constexpr int kWaitMs = 120000;

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
double MsSince(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs the plain client; its one line of output.
QString Plain(const QStringList& args) {
    QProcess p;
    p.start("/usr/bin/python3", QStringList{QStringLiteral(FONEL_SOURCE_DIR "/bench/plain_mail.py")} + args);
    p.waitForFinished(kWaitMs);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A store of each size, filled once and shared by the benchmarks.
std::map<int, fs::path> gStores;
fs::path StoreOf(int songs) {
    auto it = gStores.find(songs);
    if (it != gStores.end()) return it->second;
    const fs::path root = bench::FreshStoreRoot("mail-" + std::to_string(songs));
    bench::FillStore(root, songs);
    return gStores[songs] = root;
}

int SongFiles(const fs::path& root) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "log", ec)) n += e.path().extension() == ".ini";
    return n;
}

void ClearMaildir() {
    std::error_code ec;
    for (const char* sub : {"new", "cur", "tmp"})
        for (const auto& e : fs::directory_iterator(gServers->maildir / sub, ec)) fs::remove(e.path(), ec);
}

// The moment a button turns enabled, seen on the window's thread as the
// change happens.
struct EnabledAgain : QObject {
    explicit EnabledAgain(QPushButton* b) : button(b) { b->installEventFilter(this); }
    ~EnabledAgain() override { button->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == button && e->type() == QEvent::EnabledChange && button->isEnabled() && !seen) {
            at = Clock::now();
            seen = true;
            loop.quit();
        }
        return false;
    }
    // True when the button was disabled by the click and enabled again.
    bool Wait(int ms) {
        if (!seen) {
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return seen;
    }
    QPushButton* button;
    QEventLoop loop;
    Clock::time_point at{};
    bool seen = false;
};

// The main window on a store, shown, with the mail dialog opened by its
// toolbar button and the account of the test servers typed in.
struct MailWindow {
    explicit MailWindow(const fs::path& root)
        : ctx(fonel::test::MakeContext(QString::fromStdString(root.string()), prompt)), w(*ctx) {
        bench::ShowWithSongs(w);
    }
    ~MailWindow() {
        if (d) d->close();
        w.SetAppEnding(true);
    }
    template <class T>
    T* Ctl(const char* name) {
        return d->findChild<T*>(QString::fromUtf8(name));
    }
    // Closes the dialog when it is open and opens it again from the toolbar,
    // as a user does for each mail.
    void OpenDialog(int mailType) {
        if (d) d->close();
        QApplication::processEvents();
        w.tbTop_ButtonClick("Mail");
        d = w.MailWindow();
        Ctl<QComboBox>("cmbMail0")->setEditText("127.0.0.1");
        Ctl<QLineEdit>("txtPort0")->setText(QString::fromStdString(gServers->smtpPort));
        Ctl<QComboBox>("cmbMail1")->setEditText("127.0.0.1");
        Ctl<QLineEdit>("txtPort1")->setText(QString::fromStdString(gServers->pop3Port));
        Ctl<QComboBox>("cmbMail2")->setEditText("you@example.test");
        Ctl<QComboBox>("cmbMail3")->setEditText("me@example.test");
        Ctl<QComboBox>("cmbMail4")->setEditText(QString::fromStdString(gServers->user));
        Ctl<QLineEdit>("txtPass")->setText(QString::fromStdString(gServers->password));
        Ctl<QCheckBox>("chkDel")->setChecked(false);
        d->SetMailType(mailType);
        QApplication::processEvents();
    }
    // The click, to the moment the clicked button is enabled again (the run
    // has ended and the dialog takes the next click); false when it was not
    // within the wait.
    bool Click(int index, double& ms) {
        QPushButton* b = Ctl<QPushButton>(index == 0 ? "cmdMail0" : "cmdMail1");
        EnabledAgain watch(b);
        const auto t0 = Clock::now();
        b->click();
        const bool enabled = watch.Wait(kWaitMs);
        ms = MsSince(watch.at - t0);
        QApplication::processEvents();  // the last lines drawn (not timed)
        return enabled && !d->Busy();
    }

    fonel::ScriptedPrompt prompt;
    std::unique_ptr<AppContext> ctx;
    frmFonel w;
    dlgMail* d = nullptr;
};

// One exchange on a worker of its own, while this thread runs its events.
void RunOnWorker(MailWorker& worker, MailWorker::Job job) {
    QEventLoop loop;
    QObject::connect(&worker, &MailWorker::ended, &loop, &QEventLoop::quit);
    worker.Start(u"", std::move(job));
    loop.exec();
}

const fonel::LocalDateTime kNow{2026, 12, 12, 10, 5, 9};
const std::u16string kFrom = u"me@example.test", kTo = u"you@example.test";

void BM_SendOneMail(benchmark::State& state) {
    if (!gServers) {
        state.SkipWithError("the mail servers did not start");
        return;
    }
    const int songs = static_cast<int>(state.range(0));
    MailWindow mw(StoreOf(songs));
    const std::u16string melody = bench::SongMelody(200);
    mw.w.Entry().Txt()->setPlainText(QString::fromStdU16String(melody));
    ClearMaildir();

    std::vector<double> fonelMs;
    for (auto _ : state) {
        mw.OpenDialog(2);
        mw.Ctl<QLineEdit>("txtSub")->setText("着信メロディ");
        double ms = 0;
        const bool ended = mw.Click(0, ms);
        fonelMs.push_back(ms);
        state.SetIterationTime(ms / 1000);
        if (!ended || mw.d->LogText().find(u"■送信終了■") == std::u16string::npos) {
            state.SkipWithError("the send did not end well");
            break;
        }
        mw.d->cmdLog_Click();
    }

    // The same mail, for smtplib and for the worker alone.
    const fonel::MailContent m = fonel::test::MailOf(2, u"着信メロディ", u"", {melody}, 120);
    const fs::path mailFile = bench::FreshStoreRoot("mailfile") / "mail.eml";
    bench::WritePlain(mailFile, fonel::Cp932Encode(fonel::BuildMailText(m, kFrom, kTo, kNow)));
    const double plain =
        Plain({"smtp", QString::fromStdString(gServers->smtpPort), QString::fromStdU16String(kFrom),
               QString::fromStdU16String(kTo), QString::fromStdString(mailFile.string()), "20"})
            .toDouble();
    fs::remove_all(mailFile.parent_path());
    MailWorker worker;
    std::vector<double> exchangeMs;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        RunOnWorker(worker, [&](fonel::LineClient& c) {
            c.mSmtpServer = u"127.0.0.1";
            c.mSmtpPort = fonel::FromUtf8(gServers->smtpPort);
            fonel::MailSession s(c);
            s.mMyAddr = kFrom;
            s.mToAddr = kTo;
            s.now = [] { return kNow; };
            s.Send(m);
        });
        exchangeMs.push_back(MsSince(t0));
    }
    ClearMaildir();
    state.counters["songs"] = songs;
    state.counters["fonel_ms"] = Median(fonelMs);
    state.counters["smtplib_ms"] = plain;
    state.counters["exchange_ms"] = Median(exchangeMs);
    state.counters["ratio"] = plain > 0 ? Median(fonelMs) / plain : -1;
}
BENCHMARK(BM_SendOneMail)->Arg(0)->Arg(20000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Puts a mail into the mailbox as the SMTP side would, owned by the mailbox's user.
void Deliver(const std::string& name, const fonel::Bytes& bytes) {
    const fs::path tmp = gServers->maildir / "tmp" / name, dst = gServers->maildir / "new" / name;
    bench::WritePlain(tmp, bytes);
    struct stat st {};
    if (::stat(gServers->maildir.c_str(), &st) == 0) [[maybe_unused]]
        int rc = ::chown(tmp.c_str(), st.st_uid, st.st_gid);
    fs::rename(tmp, dst);
}

void BM_Receive50Songs(benchmark::State& state) {
    if (!gServers) {
        state.SkipWithError("the mail servers did not start");
        return;
    }
    const int songs = static_cast<int>(state.range(0));
    const fs::path root = StoreOf(songs);
    MailWindow mw(root);
    MailWorker worker;
    std::vector<double> fonelMs, pop3Ms, exchangeMs;
    static int round = 0;
    for (auto _ : state) {
        ClearMaildir();
        for (int i = 0; i < 50; ++i) {
            const std::u16string name =
                u"受信" + fonel::FromUtf8(std::to_string(round) + "-" + std::to_string(i));
            const fonel::MailContent m =
                fonel::test::MailOf(0, name, u"歌手", {bench::SongMelody(60 + i)}, 120);
            Deliver(std::to_string(round) + "." + std::to_string(i) + ".fonel",
                    fonel::Cp932Encode(fonel::BuildMailText(m, kFrom, kTo, kNow)));
        }
        ++round;
        const QStringList plain =
            Plain({"pop3", QString::fromStdString(gServers->pop3Port), QString::fromStdString(gServers->user),
                   QString::fromStdString(gServers->password)})
                .split(' ');
        if (plain.size() != 2 || plain[1] != "50") {
            state.SkipWithError("poplib did not see the 50 mails");
            break;
        }
        pop3Ms.push_back(plain[0].toDouble());

        // Fonel's own exchange of the same mails, nothing stored.
        auto t0 = Clock::now();
        RunOnWorker(worker, [&](fonel::LineClient& c) {
            c.mPop3Server = u"127.0.0.1";
            c.mPop3Port = fonel::FromUtf8(gServers->pop3Port);
            fonel::MailSession s(c);
            s.mUserId = fonel::FromUtf8(gServers->user);
            s.mPass = fonel::FromUtf8(gServers->password);
            s.Receive([](std::u16string&) { return fonel::RecvMailResult{}; });
        });
        exchangeMs.push_back(MsSince(t0));

        const int before = SongFiles(root);
        mw.OpenDialog(0);
        double ms = 0;
        const bool ended = mw.Click(1, ms);
        fonelMs.push_back(ms);
        state.SetIterationTime(ms / 1000);
        mw.d->cmdLog_Click();
        if (!ended || SongFiles(root) != before + 50) {
            state.SkipWithError("the 50 songs did not arrive");
            break;
        }
    }
    ClearMaildir();
    state.counters["songs"] = songs;
    state.counters["fonel_ms"] = Median(fonelMs);
    state.counters["poplib_ms"] = Median(pop3Ms);
    state.counters["exchange_ms"] = Median(exchangeMs);
    state.counters["ratio"] = Median(pop3Ms) > 0 ? Median(fonelMs) / Median(pop3Ms) : -1;
}
BENCHMARK(BM_Receive50Songs)
    ->Arg(0)
    ->Arg(20000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MailServers servers;
    if (servers.Start())
        gServers = &servers;
    else
        fprintf(stderr, "mail servers: %s\n", servers.why.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    servers.Stop();
    for (const auto& [n, root] : gStores) bench::RemoveStore(root);
    return 0;
}
