/*
 * Implements a blocking line-socket interface on QTcpSocket by running a short local event loop
 * whenever it has to wait. Connect, Read and Close loop over the socket's state and, when nothing
 * is ready, call WaitEvent, which returns when a socket signal, the deadline timer or Interrupt
 * quits the loop. Interrupt sets an atomic flag and, under loopMutex_, queues a quit to the loop
 * that is running; the flag is cleared only at the start of Connect, so one interrupt ends every
 * later wait on that connection. Failure maps the socket's error to a Status.
 */
#include "platform/TcpLineSocket.h"

#include <QEventLoop>
#include <QTimer>

using fonel::Bytes;
using Status = fonel::LineSocket::Status;

TcpLineSocket::TcpLineSocket() : sock_(std::make_unique<QTcpSocket>()) {}

TcpLineSocket::~TcpLineSocket() {
    if (sock_) sock_->abort();
}

bool TcpLineSocket::WaitEvent(Deadline deadline) {
    using namespace std::chrono;
    // Milliseconds still left; a deadline that is now or past returns false without running any
    // events.
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QTcpSocket* s = sock_.get();
    QObject::connect(s, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(s, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(s, &QTcpSocket::stateChanged, &loop, &QEventLoop::quit);
    QObject::connect(s, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    {
        std::lock_guard<std::mutex> lock(loopMutex_);
        // Checked under the mutex that Interrupt takes, so an interrupt is either seen here or
        // finds loop_ set and queues its quit: none is lost. True is returned, and the caller's
        // own flag check then ends its wait.
        if (interrupted_) return true;
        loop_ = &loop;
    }
    // QTimer takes an int; the 24-hour cap (86,400,000 ms) fits one, and a longer deadline only
    // makes the caller wait again.
    timer.start(static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000)));
    loop.exec();
    {
        std::lock_guard<std::mutex> lock(loopMutex_);
        loop_ = nullptr;
    }
    // Any of the signals above counts as an event, so callers recheck the socket's state
    // themselves.
    return !timedOut;
}

void TcpLineSocket::Interrupt() {
    std::lock_guard<std::mutex> lock(loopMutex_);
    interrupted_ = true;
    // Queued because Interrupt may run on another thread than the one running the loop.
    if (loop_) QMetaObject::invokeMethod(loop_, "quit", Qt::QueuedConnection);
}

TcpLineSocket::Result TcpLineSocket::Failure() const {
    Result r;
    switch (sock_->error()) {
        case QAbstractSocket::ConnectionRefusedError: r.status = Status::Refused; break;
        case QAbstractSocket::HostNotFoundError: r.status = Status::HostNotFound; break;
        case QAbstractSocket::RemoteHostClosedError: r.status = Status::Closed; break;
        case QAbstractSocket::SocketTimeoutError: r.status = Status::TimedOut; break;
        default:
            r.status = Status::Failed;
            r.detail = sock_->errorString().toStdU16String();
            break;
    }
    return r;
}

TcpLineSocket::Result TcpLineSocket::Connect(const std::u16string& host, int port, Deadline deadline) {
    // Clearing the flag here means an Interrupt before Connect is forgotten.
    interrupted_ = false;
    if (port < 1 || port > 65535) return {Status::BadPort, 0, {}};
    // Any earlier connection is dropped before the new attempt.
    sock_->abort();
    sock_->connectToHost(QString::fromStdU16String(host), static_cast<quint16>(port));
    while (sock_->state() != QAbstractSocket::ConnectedState) {
        if (sock_->state() == QAbstractSocket::UnconnectedState) {
            Result r = Failure();
            // A connection closed while it was being made is reported as refused.
            if (r.status == Status::Closed) r.status = Status::Refused;
            return r;
        }
        if (interrupted_) {
            sock_->abort();
            return {Status::Interrupted, 0, {}};
        }
        if (!WaitEvent(deadline)) {
            sock_->abort();
            return {Status::TimedOut, 0, {}};
        }
    }
    // A command and its data go out at once: without this the server's
    // reply to a short last write (the "." after a mail) waits for the
    // delayed acknowledgement of the write before it.
    sock_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return {};
}

TcpLineSocket::Result TcpLineSocket::Send(const Bytes& data) {
    if (sock_->state() != QAbstractSocket::ConnectedState) return {Status::Closed, 0, {}};
    qint64 n = sock_->write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
    if (n != static_cast<qint64>(data.size())) return Failure();
    // Sends what it can now and returns without waiting for the rest.
    sock_->flush();  // the rest goes out while the next wait runs the events
    return {};
}

TcpLineSocket::Result TcpLineSocket::Read(Bytes& out, Deadline deadline) {
    while (true) {
        if (interrupted_) return {Status::Interrupted, 0, {}};
        // All bytes that have arrived are appended, and need not end at a line boundary.
        if (sock_->bytesAvailable() > 0) {
            QByteArray got = sock_->readAll();
            out.insert(out.end(), got.begin(), got.end());
            return {};
        }
        // Buffered data is returned before a closed state is reported, because it is checked
        // first.
        if (sock_->state() != QAbstractSocket::ConnectedState) {
            Result r = Failure();
            // Any mapped error status, such as TimedOut, reads as Closed once the socket is no
            // longer connected; only Failed keeps its own status and detail.
            if (r.status != Status::Failed) r.status = Status::Closed;
            return r;
        }
        if (!WaitEvent(deadline)) return {Status::TimedOut, 0, {}};
    }
}

void TcpLineSocket::Close() {
    if (sock_->state() == QAbstractSocket::UnconnectedState) return;
    sock_->disconnectFromHost();
    // Let what is still buffered (a last QUIT) go out, but not for long.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Stops once disconnected, after one second, or on an interrupt.
    while (sock_->state() != QAbstractSocket::UnconnectedState && !interrupted_ && WaitEvent(until)) {}
    // Anything still unsent after the wait is dropped.
    sock_->abort();
}

// Connecting and closing states count as open.
bool TcpLineSocket::IsOpen() const { return sock_->state() != QAbstractSocket::UnconnectedState; }
