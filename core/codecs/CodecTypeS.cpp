/*
 * Converts note text to and from the two Type-S parts. The encoder fills a header of nibble pairs
 * plus two raw bytes, the slot at 3 and the tempo class at 7. It also fills a note part of pitch
 * and length pairs. The note count goes into both parts only after the last token. The decoder
 * reads the count, tempo class and title from the header and the records from the note part.
 */
#include "codecs/CodecTypeS.h"

#include "platform/Cp932.h"

namespace fonel {

namespace {

constexpr int kRestS = 25;

int PitchValueS(const OnpuRecord& r) {
    const int o = OctaveIndex(r.Oct), s = Semitone(r.Name, r.Sharp);
    if (o < 1 || s < 0) return kRestS;  // rests, 低 notes and no pitch
    // 中ド is 0 and 高シ is 23, so 25 never collides with a pitch.
    return 12 * (o - 1) + s;
}

// Length code with its dot, by value 0 .. 7.
const char16_t* const kLengthS[8] = {u"E", u"D", u"D.", u"C", u"C.", u"B", u"B.", u"A"};

// A value needs both the code and whether the dot is there. C with "." is 4, while A with "."
// matches nothing and gives -1.
int LengthValueS(char16_t code, const std::u16string& dot) {
    for (int v = 0; v < 8; ++v) {
        const std::u16string_view l = kLengthS[v];
        if (l[0] == code && (l.size() == 2) == (dot == u".")) return v;
    }
    return -1;
}

}  // namespace

int TempoClassS(CommTempo t) { return TempoClass(t, {66, 76, 88, 101, 111, 120, 131}); }

std::optional<CommTempo> TempoOfClassS(int cls) {
    // Each class comes back as one fixed tempo. 110 beats per minute reaches 66, 76, 88 and 101,
    // so it is class 4 and is received as 108.
    static const int bpm[8] = {60, 72, 84, 96, 108, 114, 126, 138};
    if (cls < 0 || cls > 7) return std::nullopt;
    return CommTempo::Whole(bpm[cls]);
}

EncodeResult OnpuToCommTypeS(const MelodyIn& in) {
    EncodeResult r;
    Bytes head(10, 0);
    head[3] = static_cast<std::uint8_t>(in.slot);
    head[7] = static_cast<std::uint8_t>(TempoClassS(in.tempo));
    const Bytes title = TitleBytes(in.title, kTypeSTitleMax);
    const int T = static_cast<int>(title.size());
    // Pair 0 holds T + 4 and pair 8 holds T. The title pairs follow from byte 10, and the count
    // pair at 4 is filled after the loop.
    PutPair(head, 0, T + 4);
    PutPair(head, 8, T);
    head.resize(10 + 2 * title.size());
    for (std::size_t i = 0; i < title.size(); ++i) PutPair(head, 10 + 2 * i, title[i]);

    Bytes buf(3, 0);
    std::size_t p = 2;
    NoteReader rd(in.noteText);
    int token = 0;
    for (;;) {
        rd.gOnpu.Oct.clear(), rd.gOnpu.Name.clear(), rd.gOnpu.Sharp.clear();
        if (!rd.ReadOnpu()) break;
        ++token;
        if (r.count == kTypeSNoteLimit) {
            r.truncated = true;
            break;
        }
        char16_t code = rd.gOnpu.Len.empty() ? u'\0' : rd.gOnpu.Len[0];
        if (code > u'E') code = static_cast<char16_t>(code - 5);
        const int len = LengthValueS(code, rd.gOnpu.Dot);
        if (len < 0) {
            r.message = kConvertError;
            r.failedToken = token;
            r.count = 0;
            return r;
        }
        PutPair(buf, p, PitchValueS(rd.gOnpu));
        PutPair(buf, p + 2, len);
        p += 4;
        ++r.count;
    }
    // The note part opens with twice the note count, which is 120 at the 60-note limit.
    PutPair(buf, 0, static_cast<int>(2 * r.count));
    PutPair(head, 4, static_cast<int>(r.count));
    r.buf = std::move(buf);
    r.bufS = std::move(head);
    r.ok = true;
    return r;
}

DecodeResult CommToOnpuTypeS(ByteView records, long count) {
    DecodeResult d;
    d.ok = true;
    const long have = static_cast<long>(records.size() / 4);
    const long n = count < 0 ? 0 : (count < have ? count : have);
    d.noteText.reserve(static_cast<std::size_t>(n) * 4);
    for (long k = 0; k < n; ++k) {
        OnpuRecord o;
        const int pitch = GetPair(records, 4 * k);
        // Values of 24 and up, the rest value 25 among them, leave the record a rest, and so does
        // a pair past the end.
        if (pitch >= 0 && pitch <= 23) SetPitch(o, 1 + pitch / 12, pitch % 12);
        const int len = GetPair(records, 4 * k + 2);
        // A length the encoder never writes has no token: the record is left out.
        if (len < 0 || len > 7) {
            ++d.dropped;
            continue;
        }
        o.Len = kLengthS[len];
        if (o.Name.empty()) o.Len[0] = RestCodeOf(o.Len[0]);
        d.noteText += TokenText(o);
        ++d.count;
    }
    return d;
}

DecodeResult DecodeTypeS(ByteView header, ByteView notes) {
    const int count = GetPair(header, 4), T = GetPair(header, 8);
    if (count < 0 || T < 0 || header.size() < 10) {
        DecodeResult d;
        d.message = kConvertError;
        return d;
    }
    // A note part of fewer than two bytes gives no records and so no notes. A header[7] above 7
    // leaves the tempo empty.
    DecodeResult d = CommToOnpuTypeS(notes.size() >= 2 ? notes.subspan(2) : ByteView{}, count);
    d.tempo = TempoOfClassS(header[7]);
    Bytes title;
    for (std::size_t i = 0; i < static_cast<std::size_t>(T); ++i) {
        const int b = GetPair(header, 10 + 2 * i);
        if (b < 0) break;
        title.push_back(static_cast<std::uint8_t>(b));
    }
    d.title = Cp932Decode(title);
    return d;
}

}  // namespace fonel
