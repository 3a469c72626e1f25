#pragma once
// The serial port a cable transfer talks through. The program gives it a
// device path and the line settings; the QSerialPort adapter in the app and
// scripted ports in the tests implement it. One thread uses a port at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fonel {

struct SerialSettings {
    int baud = 600;     // 600, 1200, 2400, 4800 or 9600
    char parity = 'E';  // the handsets speak even parity only
    int dataBits = 8;
    int stopBits = 1;
    bool operator==(const SerialSettings&) const = default;
};

// Reads the settings text of the transfers ("600,E,8,1" ... "9600,E,8,1").
// Anything else (another speed, parity or framing) is refused.
bool ParseSerialSettings(std::u16string_view text, SerialSettings& out);
std::u16string SerialSettingsText(const SerialSettings& s);

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Opens device with every setting given at once, raw bytes, no flow
    // control. A port that is open is closed first.
    virtual bool Open(const std::string& device, const SerialSettings& settings) = 0;
    // New settings on the open port: what was written leaves the line first,
    // then speed, parity and framing change in one step. The port stays
    // open, so nothing the handset sends meanwhile is lost.
    virtual bool SetSettings(const SerialSettings& settings) = 0;
    // Lets what was written leave the line, gives the device back the
    // settings it had before Open, and closes it.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Hands bytes to the line; returns once they have gone out.
    virtual bool Write(const std::vector<std::uint8_t>& bytes) = 0;
    // Waits at most timeoutMs for bytes and returns all that are waiting
    // (empty when none came in time or the port failed).
    virtual std::vector<std::uint8_t> Read(std::int64_t timeoutMs) = 0;
};

}  // namespace fonel
