#pragma once
// SMD, the byte format of the Sky Melody mail type: the title in ISO-2022-JP,
// then for each part ESC "$D", an optional tempo code, the events and 0F.
// 48 ticks are a quarter note.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"

namespace fonel {

// Up to four parts at one tempo (quarter notes a minute); the title is cut to
// its first nine characters.
Bytes EncodeSmd(const std::vector<std::u16string>& parts, std::u16string_view title, double tempoBpm);

struct SmdRead {
    bool ok = false;  // the part was found, ended by 0F and held notes
    std::u16string noteText;
    std::u16string tempo;  // "100", "120", "140" or "160"; empty when not found
    std::u16string name;   // the title; empty when the file has none
};
// Part partNo (from 0) of an SMD file.
SmdRead ParseSmd(const Bytes& data, int partNo);

struct SmdMail {
    bool ok = false;
    std::u16string message;  // the decode failure, for the window
    SmdRead read;
};
// Part partNo of a Base64-encoded SMD attachment.
SmdMail DecodeSmdMail(std::u16string_view base64, int partNo);

inline constexpr char16_t kSmdBase64Error[] = u"曲データの Base64デコードに失敗したぁ・・・";

}  // namespace fonel
