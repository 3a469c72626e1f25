/*
 * Converts the transfers' line-settings text to SerialSettings and back. Parsing accepts only the
 * five even-parity, eight-bit, one-stop-bit forms.
 */
#include "platform/SerialPort.h"

#include <string>

namespace fonel {

// Each accepted text is built and compared whole, so "600,e,8,1" or a trailing blank is refused
// and out is left untouched.
bool ParseSerialSettings(std::u16string_view text, SerialSettings& out) {
    static const int kSpeeds[] = {600, 1200, 2400, 4800, 9600};
    for (int baud : kSpeeds) {
        std::u16string t;
        for (char c : std::to_string(baud)) t += static_cast<char16_t>(c);
        t += u",E,8,1";
        if (text == t) {
            out = SerialSettings{baud, 'E', 8, 1};
            return true;
        }
    }
    return false;
}

std::u16string SerialSettingsText(const SerialSettings& s) {
    std::string t = std::to_string(s.baud) + "," + s.parity + "," + std::to_string(s.dataBits) + "," +
                    std::to_string(s.stopBits);
    return std::u16string(t.begin(), t.end());
}

}  // namespace fonel
