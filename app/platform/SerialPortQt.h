#pragma once
// The cable port through QSerialPort. Every line setting is given before
// open(): a port that is already open may refuse even parity on its own.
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
    void Close() override;
    bool IsOpen() const override;
    // Each call waits until its bytes have had the time to leave the line at
    // the port's speed, so a time-out counts from the end of a frame.
    bool Write(const std::vector<std::uint8_t>& bytes) override;
    std::vector<std::uint8_t> Read(std::int64_t timeoutMs) override;

    // What the port was asked for at the last open, as QSerialPort holds it
    // (readable from any thread).
    fonel::SerialSettings Asked() const;
    QString LastError() const;

private:
    std::unique_ptr<QSerialPort> port_;
    mutable std::mutex mutex_;
    fonel::SerialSettings asked_{0, 'N', 0, 0};
    QString error_;
};

// The system's serial devices as device paths (for the defaults of COM1 ... COM9).
std::vector<std::string> SystemSerialDevices();
