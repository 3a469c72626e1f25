#pragma once
// A TCP connection to a mail server as the line client uses it. Every wait
// ends at a deadline, and Interrupt() ends it early from any thread, so an
// exchange run on a worker thread never hangs on a silent server.
#include <chrono>
#include <string>

#include "platform/Cp932.h"

namespace fonel {

class LineSocket {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    enum class Status { Ok, Refused, HostNotFound, BadPort, TimedOut, Closed, Interrupted, Failed };
    struct Result {
        Status status = Status::Ok;
        int number = 0;         // the platform's error number for Failed, if any
        std::u16string detail;  // the platform's description for Failed
        bool ok() const { return status == Status::Ok; }
    };

    virtual ~LineSocket() = default;
    // Opens the connection (resolving the host) before the deadline.
    virtual Result Connect(const std::u16string& host, int port, Deadline deadline) = 0;
    virtual Result Send(const Bytes& data) = 0;
    // Waits until data has arrived and appends it to out; Closed when the
    // server has closed and nothing is left to read.
    virtual Result Read(Bytes& out, Deadline deadline) = 0;
    // Closes and waits (briefly) until closed. Errors are ignored.
    virtual void Close() = 0;
    // Connecting or connected.
    virtual bool IsOpen() const = 0;
    // Safe from any thread: the wait in progress and later ones end with
    // Interrupted, until the next Connect.
    virtual void Interrupt() = 0;
};

}  // namespace fonel
