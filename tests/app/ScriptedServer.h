#pragma once
// A scripted TCP server on 127.0.0.1 for the mail tests: plays its steps to
// the client that connects (plain sockets, its own thread) and keeps what the
// client sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Ustr.h"

namespace fonel::testing {

struct Step {
    enum Kind { Send, Line, Data, Sleep, Close, Accept } kind;
    std::string text;
    int ms = 0;
};
inline Step Say(std::string t) { return {Step::Send, std::move(t)}; }
inline Step Hear() { return {Step::Line, {}}; }      // one line from the client
inline Step HearData() { return {Step::Data, {}}; }  // up to CR LF "." CR LF
inline Step Pause(int ms) { return {Step::Sleep, {}, ms}; }
inline Step Hangup() { return {Step::Close, {}}; }
inline Step NextClient() { return {Step::Accept, {}}; }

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
    // Waits at most 5 s for a byte, so a broken test never hangs.
    bool ReadMore() {
        pollfd p{conn_, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return false;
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
        if (poll(&p, 1, 5000) <= 0) return false;
        conn_ = accept(listen_, nullptr, nullptr);
        pending_.clear();
        return conn_ >= 0;
    }
    void Run() {
        if (!AcceptOne()) return;
        for (const Step& s : steps_) {
            switch (s.kind) {
                case Step::Send: send(conn_, s.text.data(), s.text.size(), MSG_NOSIGNAL); break;
                case Step::Line: ReadUntil("\r\n"); break;
                case Step::Data: ReadUntil("\r\n.\r\n"); break;
                case Step::Sleep: std::this_thread::sleep_for(std::chrono::milliseconds(s.ms)); break;
                case Step::Close:
                    close(conn_);
                    conn_ = -1;
                    break;
                case Step::Accept:
                    if (!AcceptOne()) return;
                    break;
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
