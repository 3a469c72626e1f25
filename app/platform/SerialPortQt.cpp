#include "platform/SerialPortQt.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>
#include <cerrno>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace {

speed_t SpeedOf(int baud) {
    switch (baud) {
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        default: return B0;
    }
}

}  // namespace

SerialPortQt::SerialPortQt() = default;

SerialPortQt::~SerialPortQt() { Close(); }

bool SerialPortQt::Open(const std::string& device, const fonel::SerialSettings& s) {
    Close();
    if (device.empty()) {
        std::lock_guard lock(mutex_);
        error_ = "no device";
        return false;
    }
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(QString::fromStdString(device));
    port_->setBaudRate(s.baud);
    port_->setParity(s.parity == 'E'   ? QSerialPort::EvenParity
                     : s.parity == 'O' ? QSerialPort::OddParity
                                       : QSerialPort::NoParity);
    port_->setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits));
    port_->setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    const bool ok = port_->open(QIODevice::ReadWrite);
    std::lock_guard lock(mutex_);
    const auto parity = port_->parity();
    asked_ = fonel::SerialSettings{static_cast<int>(port_->baudRate()),
                                   parity == QSerialPort::EvenParity  ? 'E'
                                   : parity == QSerialPort::OddParity ? 'O'
                                                                      : 'N',
                                   static_cast<int>(port_->dataBits()),
                                   port_->stopBits() == QSerialPort::TwoStop ? 2 : 1};
    error_ = port_->errorString();
    if (!ok) port_.reset();
    return ok;
}

bool SerialPortQt::SetSettings(const fonel::SerialSettings& s) {
    if (!IsOpen()) return false;
    const speed_t speed = SpeedOf(s.baud);
    if (speed == B0 || s.dataBits < 5 || s.dataBits > 8) return false;
    // The last frame at the old settings leaves the line first.
    Drain();
    // The same settings again change nothing (and a pseudo-terminal would
    // refuse them: it keeps no parity).
    if (s == Asked()) return true;
    const int fd = static_cast<int>(port_->handle());
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSIZE | CSTOPB);
    if (s.parity == 'E') t.c_cflag |= PARENB;
    if (s.parity == 'O') t.c_cflag |= PARENB | PARODD;
    t.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    // Speed, parity and framing in one call: a pseudo-terminal refuses a
    // change of parity on its own, but takes it with a change of speed.
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        std::lock_guard lock(mutex_);
        error_ = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    std::lock_guard lock(mutex_);
    asked_ = s;
    return true;
}

void SerialPortQt::Drain() {
    if (!IsOpen()) return;
    while (port_->bytesToWrite() > 0)
        if (!port_->waitForBytesWritten(1000)) break;
    const int fd = static_cast<int>(port_->handle());
    while (tcdrain(fd) != 0 && errno == EINTR) {}
}

void SerialPortQt::Close() {
    if (!port_) return;
    // The end frame leaves the line before the device gets its old settings
    // back (QSerialPort restores them as it closes).
    Drain();
    port_->close();
    port_.reset();
}

bool SerialPortQt::IsOpen() const { return port_ && port_->isOpen(); }

bool SerialPortQt::Write(const std::vector<std::uint8_t>& bytes) {
    if (!IsOpen()) return false;
    if (bytes.empty()) return true;
    QElapsedTimer t;
    t.start();
    const qint64 n =
        port_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (n != static_cast<qint64>(bytes.size())) return false;
    // A byte is 11 bits on the line (start, 8 data, parity, stop).
    const qint64 lineMs = static_cast<qint64>(bytes.size()) * 11 * 1000 / std::max(Asked().baud, 1);
    while (port_->bytesToWrite() > 0)
        if (!port_->waitForBytesWritten(static_cast<int>(std::max<qint64>(lineMs, 1000)))) return false;
    Drain();
    // A pseudo-terminal drains at once: the line time is taken here instead.
    const qint64 rest = lineMs - t.elapsed();
    if (rest > 0) QThread::msleep(static_cast<unsigned long>(rest));
    return true;
}

std::vector<std::uint8_t> SerialPortQt::Read(std::int64_t timeoutMs) {
    std::vector<std::uint8_t> out;
    if (!IsOpen()) return out;
    port_->clearError();
    if (port_->bytesAvailable() == 0) {
        QDeadlineTimer deadline(timeoutMs);
        while (port_->bytesAvailable() == 0 && !deadline.hasExpired()) {
            if (!port_->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
                // A device that went away (or a closed pty) fails at once: give
                // up the port instead of spinning on it.
                if (port_->error() != QSerialPort::NoError && port_->error() != QSerialPort::TimeoutError) {
                    std::lock_guard lock(mutex_);
                    error_ = port_->errorString();
                    port_->close();
                    return out;
                }
            }
        }
    }
    const QByteArray b = port_->readAll();
    out.assign(b.begin(), b.end());
    return out;
}

fonel::SerialSettings SerialPortQt::Asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

QString SerialPortQt::LastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::vector<std::string> SystemSerialDevices() {
    std::vector<std::string> out;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        out.push_back(p.systemLocation().toStdString());
    return out;
}
