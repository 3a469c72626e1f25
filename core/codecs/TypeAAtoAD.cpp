#include "codecs/TypeAAtoAD.h"

#include "platform/Cp932.h"

namespace fonel::codec {

const PitchName kSemitoneNames[12] = {
    {u"ド", false}, {u"ド", true}, {u"レ", false}, {u"レ", true}, {u"ミ", false}, {u"フ", false},
    {u"フ", true},  {u"ソ", false}, {u"ソ", true}, {u"ラ", false}, {u"ラ", true}, {u"シ", false}};

Bytes TitleBytes(std::u16string_view title, std::size_t maxBytes, bool cutInsideChar) {
    Bytes b = Cp932Encode(title);
    if (b.size() <= maxBytes) return b;
    if (cutInsideChar) {
        b.resize(maxBytes);
        return b;
    }
    std::size_t end = 0;
    while (end < b.size()) {
        const std::size_t w = IsLeadByte(b[end]) && end + 1 < b.size() ? 2 : 1;
        if (end + w > maxBytes) break;
        end += w;
    }
    b.resize(end);
    return b;
}

void AppendToken(std::u16string& text, char16_t len, bool dot, std::u16string_view oct,
                 std::u16string_view name, bool sharp) {
    text += len;
    if (dot) text += u'.';
    text += oct;
    text += name;
    if (sharp) text += u'#';
    text += u' ';
}

}  // namespace fonel::codec
