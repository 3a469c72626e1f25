#pragma once
// A scripted TCP server on 127.0.0.1 for the mail tests: plays its steps to
// the client that connects (plain sockets, its own thread) and keeps what the
// client sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Ustr.h"
#include "support/EventWait.h"

namespace fonel::testing {

struct Step {
    enum Kind { Send, Line, Data, Close, Accept, Drain, Call, Flood } kind;
    std::string text;
    std::function<void()> call = {};
    std::size_t bytes = 0;  // Flood
};
inline Step Say(std::string t) { return {Step::Send, std::move(t)}; }
inline Step Hear() { return {Step::Line, {}}; }      // one line from the client
inline Step HearData() { return {Step::Data, {}}; }  // up to CR LF "." CR LF
inline Step Hangup() { return {Step::Close, {}}; }
inline Step NextClient() { return {Step::Accept, {}}; }
// Waits until the client has read everything sent so far, so what is said
// next reaches it in a read of its own.
inline Step Drained() { return {Step::Drain, {}}; }
// Runs fn on the server's thread at this point of the script (the client is
// connected, and waits when the step before was a Hear or a Say).
inline Step Then(std::function<void()> fn) { return {Step::Call, {}, std::move(fn)}; }
// Sends bytes of "x" (no line end), as fast as the client takes them, or
// until it closes.
inline Step Flood(std::size_t bytes) { return {Step::Flood, {}, {}, bytes}; }

// Plays a script to the clients that connect, and keeps what they sent.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<Step> steps) : steps_(std::move(steps)) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 4);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedServer() {
        if (thread_.joinable()) thread_.join();
        if (conn_ >= 0) close(conn_);
        close(listen_);
    }
    std::u16string Port() const { return fonel::FromUtf8(std::to_string(port_)); }
    // What the client sent; waits until the script has ended (the client
    // has closed), so nothing still in flight is missed.
    std::string Received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    // Waits for a byte no longer than any test waits, so a broken test
    // never hangs.
    bool ReadMore() {
        pollfd p{conn_, POLLIN, 0};
        if (poll(&p, 1, fonel::test::kEventWaitMs) <= 0) return false;
        char buf[4096];
        ssize_t n = recv(conn_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        std::lock_guard<std::mutex> l(m_);
        received_.append(buf, static_cast<size_t>(n));
        pending_.append(buf, static_cast<size_t>(n));
        return true;
    }
    void ReadUntil(const std::string& mark) {
        size_t e;
        while ((e = pending_.find(mark)) == std::string::npos)
            if (!ReadMore()) return;
        pending_.erase(0, e + mark.size());
    }
    bool AcceptOne() {
        if (conn_ >= 0) close(conn_);
        conn_ = -1;
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, fonel::test::kEventWaitMs) <= 0) return false;
        conn_ = accept(listen_, nullptr, nullptr);
        pending_.clear();
        return conn_ >= 0;
    }
    // The send and receive queues of one end of the connection, as the
    // kernel lists them ("tx_queue:rx_queue" of /proc/net/tcp).
    static bool Queues(const sockaddr_in& local, const sockaddr_in& remote, unsigned long& tx,
                       unsigned long& rx) {
        char want[64];
        std::snprintf(want, sizeof want, "%08X:%04X %08X:%04X", local.sin_addr.s_addr, ntohs(local.sin_port),
                      remote.sin_addr.s_addr, ntohs(remote.sin_port));
        std::ifstream tcp("/proc/net/tcp");
        std::string line;
        while (std::getline(tcp, line)) {
            const size_t at = line.find(want);
            if (at == std::string::npos) continue;
            // "sl: local remote st tx_queue:rx_queue ..."
            return std::sscanf(line.c_str() + at + 27, " %*x %lx:%lx", &tx, &rx) == 2;
        }
        return false;
    }
    // Until what was sent is acknowledged and read out of the client's queue.
    void WaitDrained() {
        sockaddr_in self{}, peer{};
        socklen_t len = sizeof self;
        getsockname(conn_, reinterpret_cast<sockaddr*>(&self), &len);
        len = sizeof peer;
        getpeername(conn_, reinterpret_cast<sockaddr*>(&peer), &len);
        const auto giveUp = std::chrono::steady_clock::now() + fonel::test::kEventWait;
        while (std::chrono::steady_clock::now() < giveUp) {
            unsigned long sent = 0, unread = 0, ignored = 0;
            if (!Queues(self, peer, sent, ignored) || !Queues(peer, self, ignored, unread)) return;
            if (sent == 0 && unread == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Run() {
        if (!AcceptOne()) return;
        for (const Step& s : steps_) {
            switch (s.kind) {
                case Step::Send: send(conn_, s.text.data(), s.text.size(), MSG_NOSIGNAL); break;
                case Step::Line: ReadUntil("\r\n"); break;
                case Step::Data: ReadUntil("\r\n.\r\n"); break;
                case Step::Close:
                    close(conn_);
                    conn_ = -1;
                    break;
                case Step::Accept:
                    if (!AcceptOne()) return;
                    break;
                case Step::Drain: WaitDrained(); break;
                case Step::Call: s.call(); break;
                case Step::Flood: {
                    const std::string chunk(4096, 'x');
                    for (std::size_t sent = 0; sent < s.bytes;) {
                        const ssize_t n =
                            send(conn_, chunk.data(), std::min(chunk.size(), s.bytes - sent), MSG_NOSIGNAL);
                        if (n <= 0) break;
                        sent += static_cast<std::size_t>(n);
                    }
                    break;
                }
            }
            if (conn_ < 0 && s.kind != Step::Close) return;
        }
        // Keep the line open until the client closes it.
        while (conn_ >= 0 && ReadMore()) {}
    }

    std::vector<Step> steps_;
    int listen_ = -1, conn_ = -1, port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::string received_, pending_;
};

// A port nobody listens on.
inline std::u16string ClosedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return fonel::FromUtf8(std::to_string(ntohs(a.sin_port)));
}

}  // namespace fonel::testing
