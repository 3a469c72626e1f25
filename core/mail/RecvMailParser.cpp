#include "mail/RecvMailParser.h"

#include <vector>

#include "formats/Alpha5.h"
#include "formats/Cml.h"
#include "formats/Mld.h"
#include "formats/PmailDX.h"
#include "formats/Smd.h"
#include "platform/Jis.h"
#include "platform/Mime.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"

namespace fonel {

namespace {

constexpr std::size_t npos = std::u16string::npos;
constexpr std::u16string_view kCrLf = u"\r\n";
constexpr std::u16string_view kWordOpen = u"=?ISO-2022-JP?B?";
constexpr std::u16string_view kWordClose = u"?=";

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string Upper(std::u16string_view s) {
    std::u16string u(s);
    for (char16_t& c : u) c = UpperAscii(c);
    return u;
}

// The mail and its upper-case form, so that "any case" searches keep the
// positions of the text.
struct MailText {
    std::u16string text, upper;
    explicit MailText(std::u16string t) : text(std::move(t)), upper(Upper(text)) {}
    // Case-insensitive search; pattern in upper case.
    std::size_t FindAny(std::u16string_view upperPattern, std::size_t from = 0) const {
        return from > upper.size() ? npos : upper.find(upperPattern, from);
    }
    std::size_t Find(std::u16string_view pattern, std::size_t from = 0) const {
        return from > text.size() ? npos : text.find(pattern, from);
    }
    std::u16string Slice(std::size_t from, std::size_t to) const {
        if (from >= text.size() || to <= from) return {};
        return text.substr(from, to - from);
    }
    std::size_t LineEnd(std::size_t from) const {
        std::size_t e = Find(kCrLf, from);
        return e == npos ? text.size() : e;
    }
};

// A header field of the mail's header block (up to the first empty line):
// the value of the first line that begins with label, blanks trimmed; empty
// when there is none.
std::optional<std::u16string> HeaderValue(const MailText& m, std::u16string_view upperLabel) {
    std::size_t headEnd = m.Find(u"\r\n\r\n");
    if (headEnd == npos) headEnd = m.text.size();
    std::size_t p = 0;
    while (p < headEnd) {
        if (m.upper.compare(p, upperLabel.size(), upperLabel) == 0) {
            const std::size_t from = p + upperLabel.size();
            std::u16string v = TrimBlanks(m.Slice(from, m.LineEnd(from)));
            // A header written as raw ISO-2022-JP.
            if (v.find(u'\x1b') != npos) v = TrimBlanks(JisToStr(v));
            return v;
        }
        const std::size_t e = m.Find(kCrLf, p);
        if (e == npos) break;
        p = e + 2;
    }
    return std::nullopt;
}

bool AllDigits(std::u16string_view s) {
    for (char16_t c : s)
        if (c < u'0' || c > u'9') return false;
    return !s.empty();
}

int Number(std::u16string_view s) {
    int v = 0;
    for (char16_t c : s) v = v * 10 + (c - u'0');
    return v;
}

// The boundary "yyyymmddhhnn" as "yyyy/mm/dd hh:nn" when it is a real date and time.
std::optional<std::u16string> BoundaryDate(std::u16string_view b) {
    if (b.size() < 12 || !AllDigits(b.substr(0, 12))) return std::nullopt;
    const int y = Number(b.substr(0, 4)), mo = Number(b.substr(4, 2)), d = Number(b.substr(6, 2)),
              h = Number(b.substr(8, 2)), mi = Number(b.substr(10, 2));
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59) return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[mo - 1] || (mo == 2 && d == 29 && !leap)) return std::nullopt;
    return DateText(y, mo, d, h, mi);
}

// The text from `from` up to the next CR LF "--" boundary; nothing when that
// closing line is missing.
std::optional<std::u16string> UpToBoundary(const MailText& m, std::size_t from,
                                           std::u16string_view boundary) {
    const std::size_t e = m.Find(u"\r\n--" + std::u16string(boundary), from);
    if (e == npos) return std::nullopt;
    return m.Slice(from, e);
}

enum class Reader { Alpha5, PmailDX, Cml, Mld, Smd };

struct Found {
    Reader reader = Reader::Cml;
    std::u16string part;        // Base64 text or CML digits
    std::u16string cmlSubject;  // CML: the title from the body line
};

// Step by mail type: where the melody data of that type stands.
std::optional<Found> FindPart(const MailText& m, int type, std::u16string_view boundary) {
    Found f;
    switch (type) {
        case 0: {
            std::size_t a = m.FindAny(u"CONTENT-TYPE: AUDIO/X-ALPHA5;");
            std::size_t start;
            if (a != npos) {
                const std::size_t blank = m.Find(u"\r\n\r\n", a);
                if (blank == npos) return std::nullopt;
                start = blank + 4;
                f.reader = Reader::Alpha5;
            } else {
                constexpr std::u16string_view kPdx = u"CONTENT-TYPE: X-PMAILDX/X-BANDAI;TYPE=03\r\n\r\n";
                const std::size_t p = m.FindAny(kPdx);
                if (p == npos) return std::nullopt;
                start = p + kPdx.size();
                f.reader = Reader::PmailDX;
            }
            auto part = UpToBoundary(m, start, boundary);
            if (!part) return std::nullopt;
            f.part = *part;
            return f;
        }
        case 1: {
            const std::size_t t = m.FindAny(u"X-FONEL-MAIL-TYPE: CML\r\n");
            if (t == npos) return std::nullopt;
            const std::size_t blank = m.Find(u"\r\n\r\n", t);
            if (blank == npos) return std::nullopt;
            std::size_t p = blank + 4;
            const std::size_t msg = m.FindAny(u"MSG=", p);
            if (msg != npos) p = msg + 4;
            // The digits follow the last "]]" of the line that holds the
            // first one: a "]" at the end of the message must not cut them.
            const std::size_t first = m.Find(u"]]", p);
            if (first == npos) return std::nullopt;
            const std::size_t lineEnd = m.LineEnd(first);
            const std::size_t ePos = m.Slice(0, lineEnd).rfind(u"]]");
            f.reader = Reader::Cml;
            f.part = JisToStr(m.Slice(ePos + 2, lineEnd));
            const std::size_t s = m.Find(u"***", p);
            f.cmlSubject = JisToStr(m.Slice(p, s != npos && s < ePos ? s : ePos));
            return f;
        }
        case 2: {
            constexpr std::u16string_view kMark = u"\r\n--B:M\r\n";
            const std::size_t p = m.Find(kMark);
            if (p == npos) return std::nullopt;
            const std::size_t from = p + kMark.size();
            const std::size_t e = m.Find(u"\r\n\r\n", from);
            f.reader = Reader::Mld;
            f.part = m.Slice(from, e == npos ? m.text.size() : e);
            return f;
        }
        case 3: {
            const std::size_t p = m.FindAny(u".SMD\"\r\n");
            if (p == npos) return std::nullopt;
            const std::size_t blank = m.Find(u"\r\n\r\n", p);
            if (blank == npos) return std::nullopt;
            auto part = UpToBoundary(m, blank + 4, boundary);
            if (!part) return std::nullopt;
            f.reader = Reader::Smd;
            f.part = *part;
            return f;
        }
        default: return std::nullopt;
    }
}

struct Decoded {
    int partNo = 0;
    std::u16string noteText;
    std::optional<int> tempo;
    std::optional<int> program;
    std::u16string title;
};

std::optional<int> TempoOfText(std::u16string_view t) {
    if (!AllDigits(t) || t.size() > 4) return std::nullopt;
    return Number(t);
}

// Runs the reader of the mail type; every part that gave notes, in order.
std::vector<Decoded> DecodeParts(const Found& f, std::u16string& message) {
    std::vector<Decoded> out;
    auto take = [&](int k, const FormatMelody& fm) {
        if (fm.ok && !fm.text.empty()) {
            out.push_back({k, fm.text, fm.tempo, fm.program, fm.title.value_or(u"")});
        } else if (message.empty()) {
            message = fm.message;
        }
    };
    switch (f.reader) {
        case Reader::Alpha5: take(0, DecodeAlpha5(f.part)); break;
        case Reader::PmailDX: take(0, DecodePmailDX(f.part)); break;
        case Reader::Cml: {
            const CmlDecoded d = DecodeCharaMail(f.part);
            if (!d.noteText.empty()) out.push_back({0, d.noteText, d.tempo, std::nullopt, u""});
            break;
        }
        case Reader::Mld:
            for (int k = 0; k < kMldMaxParts; ++k) take(k, DecodeMldMail(f.part, k));
            break;
        case Reader::Smd:
            for (int k = 0; k < 4; ++k) {
                const SmdMail s = DecodeSmdMail(f.part, k);
                if (s.ok && !s.read.noteText.empty())
                    out.push_back({k, s.read.noteText, TempoOfText(s.read.tempo), std::nullopt, s.read.name});
                else if (message.empty())
                    message = s.message;
            }
            break;
    }
    if (!out.empty())
        message.clear();
    else if (message.empty())
        message = u"曲データが読めませんでした。";
    return out;
}

}  // namespace

std::u16string RecvSaveQuestion(std::u16string_view name) {
    return u"現在編集中の「" + SongNameAsked(name) + u"」を保存しますか？";
}

std::u16string UnfoldMail(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 2 < text.size() && text[i + 1] == u'\n' &&
            (text[i + 2] == u' ' || text[i + 2] == u'\t')) {
            ++i;  // the CR LF goes, the blank stays
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::u16string DecodeMailWords(std::u16string_view text) {
    const std::u16string upper = Upper(text);
    std::u16string out;
    out.reserve(text.size());
    std::size_t p = 0;
    bool afterWord = false;
    while (p < text.size()) {
        const std::size_t w = upper.find(kWordOpen, p);
        if (w == npos) {
            out.append(text.substr(p));
            break;
        }
        const std::size_t body = w + kWordOpen.size();
        const std::size_t close = text.find(kWordClose, body);
        if (close == npos) {
            out.append(text.substr(p));
            break;
        }
        std::u16string_view between = text.substr(p, w - p);
        const bool onlyBlanks = between.find_first_not_of(u" \t") == std::u16string_view::npos;
        if (!(afterWord && onlyBlanks)) out.append(between);
        out += MimeDecodeWord(text.substr(body, close - body));
        p = close + kWordClose.size();
        afterWord = true;
    }
    return out;
}

void SplitSubject(std::u16string_view subject, std::u16string& name, std::u16string& singer, bool* cut) {
    bool whole = false;
    name = FinalSongName(subject, &whole);
    if (cut) *cut = whole;
    std::size_t b = name.find(u'[');
    if (b == npos || b == 0) b = name.find(u'「');
    if (b == npos || b == 0) return;
    // The name before the bracket came whole.
    if (cut) *cut = false;
    if (singer.empty()) {
        const bool closed = name.back() == u']' || name.back() == u'」';
        singer = TrimBlanks(closed ? name.substr(b + 1, name.size() - b - 2) : name.substr(b + 1));
    }
    name = FinalSongName(name.substr(0, b));
}

RecvMailResult ParseRecvMail(std::u16string& Mail, RecvMailHost& host, int& mPartCount) {
    RecvMailResult r;
    const int type = host.SelectedMailType();
    if (type < 0 || type > 3) return r;  // the URL notice is never received

    Mail = DecodeMailWords(UnfoldMail(Mail));
    const MailText m(Mail);

    std::u16string singer = HeaderValue(m, u"X-FONEL-KASHU:").value_or(u"");

    // The multipart boundary of the PmailDX and SMD mails.
    std::u16string boundary;
    bool haveBoundary = false;
    if (type == 0 || type == 3) {
        constexpr std::u16string_view kTight = u"CONTENT-TYPE: MULTIPART/MIXED;BOUNDARY=\"";
        constexpr std::u16string_view kSpaced = u"CONTENT-TYPE: MULTIPART/MIXED; BOUNDARY=\"";
        std::size_t b = m.FindAny(kTight);
        std::size_t len = kTight.size();
        if (b == npos) {
            b = m.FindAny(kSpaced);
            len = kSpaced.size();
        }
        if (b == npos) return r;
        const std::size_t from = b + len;
        const std::size_t q = m.Find(u"\"", from);
        if (q == npos || q == from) return r;
        boundary = m.Slice(from, q);
        haveBoundary = true;
    }

    const auto found = FindPart(m, type, boundary);
    if (!found) return r;

    std::u16string subject = type == 1 ? found->cmlSubject : HeaderValue(m, u"SUBJECT:").value_or(u"");
    const int icon = m.FindAny(u"X-MAILER: FONEL") != npos ? 2 : 3;

    std::u16string name;
    bool nameCut = false;
    SplitSubject(subject, name, singer, &nameCut);

    SongHeader h;
    h.Kashu = singer;
    h.Jan = u"J-POP";
    h.From = HeaderValue(m, u"FROM:").value_or(u"");
    h.Date = HeaderValue(m, u"DATE:").value_or(u"");
    if (haveBoundary)
        if (auto d = BoundaryDate(boundary)) h.Date = *d;

    std::vector<Decoded> parts = DecodeParts(*found, r.message);
    if (parts.empty()) return r;

    const bool multi = found->reader == Reader::Mld || found->reader == Reader::Smd;
    // Unsaved edits are asked about for every mail, also after songs of an
    // earlier mail of the run.
    if (host.EditorModified()) {
        if (host.Prompt().Ask(RecvSaveQuestion(host.CurrentSongName()), PromptButtons::YesNo) ==
            PromptAnswer::Yes) {
            // A song that could not be saved stays in the editor; this
            // mail's songs are not put over it, and the mail stays on the
            // server for the next run.
            if (!host.SaveCurrent()) {
                r.message = kEditorNotSavedMessage;
                return r;
            }
        } else {
            host.RevertEditor();
        }
    }

    // MLD and SMD songs are named by the file's title when it has one.
    std::u16string base = name;
    if (multi) {
        bool titleCut = false;
        const std::u16string title = FinalSongName(parts.front().title, &titleCut);
        if (!title.empty()) {
            base = title;
            nameCut = titleCut;
        }
    }

    bool discarded = false, failed = false;
    for (const Decoded& d : parts) {
        // However long the base, each part keeps its own "-Sub" name.
        bool cut = nameCut;
        std::u16string songName = d.partNo == 0 ? base : PartSongName(base, d.partNo, &cut);
        const std::u16string formed = songName;
        // Every name goes through the check, so no song is replaced unasked;
        // it comes back in the form it is stored under. A name that comes to
        // nothing is asked for there, so only the user discards a song.
        if (!host.ChkMusicName(songName)) {
            discarded = true;
            continue;
        }
        // A check that settled on no name to store under stores nothing and
        // keeps the mail on the server, never drops it.
        if (songName.empty() || FinalSongName(songName) != songName) {
            failed = true;
            continue;
        }
        if (d.partNo == 0) base = songName;
        RecvSong s;
        s.name = songName;
        s.noteText = d.noteText;
        s.tempo = d.tempo;
        s.program = d.program;
        s.header = h;
        s.icon = icon;
        std::u16string why;
        if (!host.AddSong(s, why)) {
            if (!failed)
                r.message = u"「" + songName + u"」を保存できなかったため、メールをサーバに残します：" + why;
            failed = true;
            continue;
        }
        ++r.stored;
        r.lastName = songName;
        // Said unless the user gave the song another name.
        if (cut && songName == formed) r.namesCut.push_back(songName);
        if (multi) ++mPartCount;
    }
    // A song that could not be stored keeps the mail on the server.
    r.taken = !failed && (r.stored > 0 || discarded);
    return r;
}

}  // namespace fonel
