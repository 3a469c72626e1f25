#pragma once
// The cable port through QSerialPort. Every line setting is given before
// open(): a port that is already open may refuse even parity on its own. A
// later change of speed goes to the open port in one tcsetattr, after the
// bytes written so far have left the line; closing drains too, and the
// device gets back the settings it had before open only then.
// Create, use and destroy it on one thread (the transfer's worker).
#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

class QSerialPort;

class SerialPortQt : public fonel::SerialPort {
public:
    SerialPortQt();
    ~SerialPortQt() override;

    bool Open(const std::string& device, const fonel::SerialSettings& settings) override;
    bool SetSettings(const fonel::SerialSettings& settings) override;
    void Close() override;
    bool IsOpen() const override;
    // Each call waits until its bytes have left the line (and at least the
    // line time of the bytes at the port's speed, which a pseudo-terminal
    // does not take by itself), so a time-out counts from the end of a frame.
    bool Write(const std::vector<std::uint8_t>& bytes) override;
    std::vector<std::uint8_t> Read(std::int64_t timeoutMs) override;

    // What the port was asked for at the last open or settings change
    // (readable from any thread).
    fonel::SerialSettings Asked() const;
    QString LastError() const;

private:
    // Waits until every byte written has left the line.
    void Drain();

    std::unique_ptr<QSerialPort> port_;
    mutable std::mutex mutex_;
    fonel::SerialSettings asked_{0, 'N', 0, 0};
    QString error_;
};

// The system's serial devices as device paths (for the defaults of COM1 ... COM9).
std::vector<std::string> SystemSerialDevices();
