// Mail as the user waits for it, against real servers on loopback (aiosmtpd
// and dovecot, as the mail tests start them) and, in the same run, against
// Python's plain smtplib and poplib on the same servers:
//  - sending one iメロディ mail: Fonel's exchange on its worker thread, as the
//    mail dialog runs it, beside smtplib sending the same bytes;
//  - receiving 50 song mails into the shown main window (each becomes a song
//    of the music box, its key texts written), with 0, 2,000, 8,000 and
//    20,000 songs in the store, beside poplib's STAT, LIST and RETR of the
//    same 50 mails (and Fonel's own exchange of them, nothing stored).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>

#include "../tests/app/MailServers.h"
#include "../tests/core/mail/RecvMailTestHost.h"
#include "BenchStore.h"
#include "BenchWindow.h"
#include "mail/MailRecvHost.h"
#include "mail/MailSession.h"
#include "mail/MailWorker.h"
#include "mail/RecvMailParser.h"
#include "melody/NoteEntryPanel.h"
#include "platform/Ustr.h"
#include "shell/frmFonel.h"
#include "songstore/MusicBoxPanel.h"
#include "support/ScriptedPrompt.h"
#include "support/TestContext.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using fonel::testing::MailServers;

MailServers* gServers = nullptr;

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the plain client; its one line of output.
QString Plain(const QStringList& args) {
    QProcess p;
    p.start("/usr/bin/python3", QStringList{QStringLiteral(FONEL_SOURCE_DIR "/bench/plain_mail.py")} + args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// One exchange on the mail dialog's worker, while this thread runs its events.
void RunOnWorker(MailWorker& worker, MailWorker::Job job) {
    QEventLoop loop;
    QObject::connect(&worker, &MailWorker::ended, &loop, &QEventLoop::quit);
    worker.Start(u"", std::move(job));
    loop.exec();
}

// Fonel's POP3 exchange with the test server, each mail given to take
// (nothing deleted), on the worker as the mail dialog runs it.
void ReceiveOnWorker(MailWorker& worker, const std::function<fonel::RecvMailResult(std::u16string&)>& take) {
    RunOnWorker(worker, [&](fonel::LineClient& c) {
        c.mPop3Server = u"127.0.0.1";
        c.mPop3Port = fonel::FromUtf8(gServers->pop3Port);
        fonel::MailSession s(c);
        s.mUserId = fonel::FromUtf8(gServers->user);
        s.mPass = fonel::FromUtf8(gServers->password);
        s.mDelete = false;
        s.Receive(take);
    });
}

void ClearMaildir() {
    std::error_code ec;
    for (const char* sub : {"new", "cur", "tmp"})
        for (const auto& e : fs::directory_iterator(gServers->maildir / sub, ec)) fs::remove(e.path(), ec);
}

const fonel::LocalDateTime kNow{2026, 12, 12, 10, 5, 9};

void BM_SendOneMail(benchmark::State& state) {
    if (!gServers) {
        state.SkipWithError("the mail servers did not start");
        return;
    }
    ClearMaildir();
    const fonel::MailContent m =
        fonel::test::MailOf(2, u"着信メロディ", u"歌手", {bench::SongMelody(200)}, 120);
    const std::u16string from = u"me@example.test", to = u"you@example.test";
    // smtplib sends the very bytes Fonel sends.
    const fs::path mailFile = bench::FreshStoreRoot("mail") / "mail.eml";
    bench::WritePlain(mailFile, fonel::Cp932Encode(fonel::BuildMailText(m, from, to, kNow)));

    MailWorker worker;
    std::vector<double> fonelMs;
    std::u16string err;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        RunOnWorker(worker, [&](fonel::LineClient& c) {
            c.mSmtpServer = u"127.0.0.1";
            c.mSmtpPort = fonel::FromUtf8(gServers->smtpPort);
            fonel::MailSession s(c);
            s.mMyAddr = from;
            s.mToAddr = to;
            s.now = [] { return kNow; };
            s.Send(m);
            err = c.mErrMsg;
        });
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        fonelMs.push_back(ms);
        state.SetIterationTime(ms / 1000);
        if (!err.empty()) {
            state.SkipWithError("the send failed");
            break;
        }
    }
    const double plain =
        Plain({"smtp", QString::fromStdString(gServers->smtpPort), QString::fromStdU16String(from),
               QString::fromStdU16String(to), QString::fromStdString(mailFile.string()), "20"})
            .toDouble();
    fs::remove_all(mailFile.parent_path());
    ClearMaildir();
    state.counters["fonel_ms"] = Median(fonelMs);
    state.counters["smtplib_ms"] = plain;
    state.counters["ratio"] = plain > 0 ? Median(fonelMs) / plain : -1;
}
BENCHMARK(BM_SendOneMail)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    const fs::path root = bench::FreshStoreRoot("receive");
    bench::FillStore(root, songs);
    fonel::ScriptedPrompt prompt;
    auto ctx = fonel::test::MakeContext(QString::fromStdString(root.string()), prompt);
    frmFonel w(*ctx);
    bench::ShowWithSongs(w);
    MailWorker worker;
    std::vector<double> fonelMs, pop3Ms, exchangeMs;
    int round = 0;
    for (auto _ : state) {
        ClearMaildir();
        for (int i = 0; i < 50; ++i) {
            const std::u16string name =
                u"受信" + fonel::FromUtf8(std::to_string(round) + "-" + std::to_string(i));
            const fonel::MailContent m =
                fonel::test::MailOf(0, name, u"歌手", {bench::SongMelody(60 + i)}, 120);
            Deliver(
                std::to_string(round) + "." + std::to_string(i) + ".fonel",
                fonel::Cp932Encode(fonel::BuildMailText(m, u"me@example.test", u"you@example.test", kNow)));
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

        // Fonel's own exchange with the same mails, nothing stored.
        auto t0 = Clock::now();
        ReceiveOnWorker(worker, [](std::u16string&) { return fonel::RecvMailResult{}; });
        exchangeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

        const int before = w.Box().RowCount();
        auto gate = std::make_shared<MailWindowGate>(&w);
        t0 = Clock::now();
        MailRecvHost host(w, prompt, 0, gate);
        int partCount = 0;
        ReceiveOnWorker(worker,
                        [&](std::u16string& mail) { return fonel::ParseRecvMail(mail, host, partCount); });
        QApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        fonelMs.push_back(ms);
        state.SetIterationTime(ms / 1000);
        if (w.Box().RowCount() != before + 50) {
            state.SkipWithError("the 50 songs did not arrive");
            break;
        }
    }
    ClearMaildir();
    w.SetAppEnding(true);
    bench::RemoveStore(root);
    state.counters["songs"] = songs;
    state.counters["fonel_ms"] = Median(fonelMs);
    state.counters["poplib_ms"] = Median(pop3Ms);
    state.counters["exchange_ms"] = Median(exchangeMs);
    state.counters["ratio"] = Median(pop3Ms) > 0 ? Median(fonelMs) / Median(pop3Ms) : -1;
}
BENCHMARK(BM_Receive50Songs)
    ->Arg(0)
    ->Arg(2000)
    ->Arg(8000)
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
    return 0;
}
