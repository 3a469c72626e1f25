#pragma once
// A song file written as the store keeps them: CP932 text.
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/Cp932.h"

namespace fonel::test {

inline void WriteCp932File(const std::filesystem::path& file, std::u16string_view text) {
    const Bytes b = Cp932Encode(text);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace fonel::test
