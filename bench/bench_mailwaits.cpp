// How the mail line client's waits end, over the real socket adapter against
// a scripted server on loopback: a cancel from the window while the client
// waits for a greeting (the time from the cancel to the end of the wait),
// and a silent server against a 300 ms reply deadline (the time past the
// deadline). The tests check that each wait ends and how; this reports when.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/ScriptedServer.h"
#include "mail/LineClient.h"
#include "platform/TcpLineSocket.h"

using namespace fonel;
using namespace fonel::testing;

namespace {

using Time = std::chrono::steady_clock;

double Ms(Time::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_CancelEndsTheWait(benchmark::State& state) {
    double worst = 0, sum = 0;
    for (auto _ : state) {
        std::atomic<LineClient*> waiting{nullptr};
        std::atomic<bool> connected{false};
        ScriptedServer server({Then([&] { connected = true; }), Hear()});
        Time::time_point cancelled, ended;
        std::thread worker([&] {
            TcpLineSocket sock;
            LineClient c(sock);
            c.mSmtpServer = u"127.0.0.1";
            c.mSmtpPort = server.Port();
            c.mReplyTimeoutMs = 60000;
            waiting = &c;
            std::u16string code;
            c.Connect(code);
            ended = Time::now();
            waiting = nullptr;
            c.DisConnect();
        });
        while (!connected) std::this_thread::yield();  // it waits for the greeting
        cancelled = Time::now();
        if (LineClient* c = waiting) c->Cancel();
        worker.join();
        const double ms = Ms(ended - cancelled);
        worst = std::max(worst, ms);
        sum += ms;
    }
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = sum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CancelEndsTheWait)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SilentServerPastTheDeadline(benchmark::State& state) {
    constexpr int kDeadlineMs = 300;
    double worst = 0;
    for (auto _ : state) {
        ScriptedServer server({Hear()});
        TcpLineSocket sock;
        LineClient c(sock);
        c.mSmtpServer = u"127.0.0.1";
        c.mSmtpPort = server.Port();
        c.mReplyTimeoutMs = kDeadlineMs;
        const auto start = Time::now();
        std::u16string code;
        c.Connect(code);
        worst = std::max(worst, Ms(Time::now() - start) - kDeadlineMs);
        c.DisConnect();
    }
    state.counters["worst_past_deadline_ms"] = worst;
}
BENCHMARK(BM_SilentServerPastTheDeadline)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
