#pragma once
// LineSocket over QTcpSocket. Create, use and destroy it on the worker thread
// that runs the mail exchange: its waits run a local event loop there, so the
// window's thread never blocks. Interrupt() may be called from any thread.
#include <QTcpSocket>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/LineSocket.h"

class QEventLoop;

class TcpLineSocket final : public fonel::LineSocket {
public:
    TcpLineSocket();
    ~TcpLineSocket() override;

    Result Connect(const std::u16string& host, int port, Deadline deadline) override;
    Result Send(const fonel::Bytes& data) override;
    Result Read(fonel::Bytes& out, Deadline deadline) override;
    void Close() override;
    bool IsOpen() const override;
    void Interrupt() override;

private:
    // Runs the thread's events until the socket signals, the deadline passes
    // or Interrupt() is called. False when the deadline has passed.
    bool WaitEvent(Deadline deadline);
    Result Failure() const;

    std::unique_ptr<QTcpSocket> sock_;
    std::atomic<bool> interrupted_{false};
    std::mutex loopMutex_;
    QEventLoop* loop_ = nullptr;
};
