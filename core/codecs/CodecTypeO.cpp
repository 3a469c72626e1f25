#include "codecs/CodecTypeO.h"

#include <algorithm>

#include "platform/Cp932.h"

namespace fonel {

namespace {

int StepValueO(const OnpuRecord& r) {
    const int o = OctaveIndex(r.Oct), s = Semitone(r.Name, r.Sharp);
    if (o < 1 || s < 0) return 0;  // rests, 低 notes and no pitch are silence
    return 1 + 12 * (o - 1) + s;
}

struct RunLength {
    int steps;
    const char16_t* code;
};
// Longest first, for splitting a run that has no single length.
const RunLength kRuns[] = {{16, u"A"}, {12, u"B."}, {8, u"B"}, {6, u"C."},
                           {4, u"C"},  {3, u"D."},  {2, u"D"}, {1, u"E"}};

// One run of r equal steps (value 0 silence) as tokens: the listed length, or
// listed lengths longest first, each the same pitch, adding up to r.
void AppendRun(std::u16string& out, int value, int r) {
    OnpuRecord o;
    if (value >= 1 && value <= 24) SetPitch(o, 1 + (value - 1) / 12, (value - 1) % 12);
    for (const RunLength& l : kRuns) {
        while (r >= l.steps) {
            o.Len = l.code;
            if (o.Name.empty()) o.Len[0] = RestCodeOf(o.Len[0]);
            out += TokenText(o);
            r -= l.steps;
        }
    }
}

}  // namespace

EncodeResult OnpuToCommTypeO(const MelodyIn& in) {
    EncodeResult r;
    Bytes buf = HexBytes(kTypeOFrameStart);
    buf[9] = static_cast<std::uint8_t>(in.slot);
    buf.resize(126, 0);
    const Bytes title = TitleBytes(in.title, kTypeOTitleMax);
    PutPair(buf, 124, static_cast<int>(title.size()));
    buf.resize(126 + 2 * title.size());
    for (std::size_t i = 0; i < title.size(); ++i) PutPair(buf, 126 + 2 * i, title[i]);
    PutPair(buf, 10, static_cast<int>((buf.size() - 12) / 2));

    std::size_t p = 16;
    NoteReader rd(in.noteText);
    int token = 0;
    for (;;) {
        rd.gOnpu.Oct.clear(), rd.gOnpu.Name.clear(), rd.gOnpu.Sharp.clear();
        if (!rd.ReadOnpu()) break;
        ++token;
        if (r.count == kTypeOSteps) {
            r.truncated = true;
            break;
        }
        const std::optional<int> steps = LengthInSixteenths(rd.gOnpu, rd.gTieCount);
        if (!steps) {
            r.message = kConvertError;
            r.failedToken = token;
            r.count = 0;
            return r;
        }
        const int v = StepValueO(rd.gOnpu);
        for (int k = 0; k < *steps; ++k) {
            if (r.count == kTypeOSteps) {
                r.truncated = true;
                break;
            }
            PutPair(buf, p, v);
            p += 2;
            ++r.count;
        }
    }
    r.buf = std::move(buf);
    r.ok = true;
    return r;
}

DecodeResult CommToOnpuTypeO(ByteView steps) {
    DecodeResult d;
    d.ok = true;
    const int n = static_cast<int>(std::min<std::size_t>(kTypeOSteps, steps.size() / 2));
    int raw[kTypeOSteps] = {};
    for (int s = 0; s < n; ++s) raw[s] = GetPair(steps, 2 * static_cast<std::size_t>(s));
    // The walk ends at the first step from which every step is 0; that step
    // still belongs to the last run (so a melody ends with a sixteenth rest
    // at least). A step above 24 is silence, but it is not 0: it keeps the
    // walk going.
    int end = n - 1;
    for (int s = n - 1; s >= 0 && raw[s] == 0; --s) end = s;
    const auto sound = [&](int s) { return raw[s] >= 1 && raw[s] <= 24 ? raw[s] : 0; };
    for (int s = 0; s <= end;) {
        int e = s + 1;
        while (e <= end && sound(e) == sound(s)) ++e;
        AppendRun(d.noteText, sound(s), e - s);
        s = e;
    }
    d.count = n;
    return d;
}

bool SilentStepsO(ByteView steps) {
    const std::size_t n = std::min<std::size_t>(kTypeOSteps, steps.size() / 2);
    for (std::size_t s = 0; s < n; ++s) {
        const int v = GetPair(steps, 2 * s);
        if (v >= 1 && v <= 24) return false;
    }
    return true;
}

DecodeResult DecodeTypeO(ByteView frame) {
    if (frame.size() <= 16) {
        DecodeResult d;
        d.message = kConvertError;
        return d;
    }
    DecodeResult d = CommToOnpuTypeO(frame.subspan(16, std::min<std::size_t>(frame.size() - 16, 108)));
    const int T = GetPair(frame, 124);
    Bytes title;
    for (int i = 0; i < T; ++i) {
        const int b = GetPair(frame, 126 + 2 * static_cast<std::size_t>(i));
        if (b < 0) break;
        title.push_back(static_cast<std::uint8_t>(b));
    }
    d.title = Cp932Decode(title);
    return d;
}

}  // namespace fonel
