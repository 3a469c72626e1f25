/*
 * Holds the mail dialog's decisions as plain functions over titles, texts and counts. ChooseParts
 * picks at most four selected titles, and PrepareMailDialog turns that choice into the dialog's
 * opening subject, type and enabled options. PartSources and StoredMailPart gather each part's
 * melody, and WriteMailPayload runs the writer for the mail type. ConvertErrorLine reports a
 * writer's failed note, and the remaining functions check and describe the text a mail sends.
 */
#include "mail/MailDialogRules.h"

#include <algorithm>
#include <string>
#include <vector>

#include "formats/Alpha5.h"
#include "formats/Cml.h"
#include "formats/Mld.h"
#include "formats/PmailDX.h"
#include "formats/Smd.h"
#include "platform/IniFile.h"
#include "platform/Jis.h"
#include "platform/Ustr.h"
#include "songstore/SongFile.h"

namespace fonel {

PartChoice ChooseParts(const std::vector<std::u16string>& selectedTitles,
                       const std::function<bool()>& askFirstFour) {
    PartChoice r;
    for (std::size_t i = 0; i < selectedTitles.size(); ++i) {
        // The test runs before a title is taken, so the question is asked only when a fifth title
        // exists; with exactly four, nothing is asked. A missing callback counts as No.
        if (r.rows.size() == static_cast<std::size_t>(kMaxMailParts)) {
            if (!askFirstFour || !askFirstFour()) {
                r.cancelled = true;
                r.rows.clear();
            }
            break;
        }
        const std::u16string& t = selectedTitles[i];
        // The strict > keeps the first of equal lengths, and an empty name is always replaced by
        // the next title. For example, the titles abc, de, fg, h, xyz give rows 0 to 3 and the
        // name h before the question is asked.
        if (r.musicName.empty() || r.musicName.size() > t.size()) r.musicName = t;
        r.rows.push_back(static_cast<int>(i));
    }
    // On No, the rows were already cleared inside the loop, and the name is dropped here, so a
    // cancelled choice carries nothing.
    if (r.cancelled) r.musicName.clear();
    return r;
}

bool MailTypeTakesParts(int mailType) { return mailType >= 2 && mailType <= 4; }

bool MailTypeFits(int mailType, int selectedCount) {
    if (mailType < 0 || mailType > 4) return false;
    // A count of zero or one fits every valid type; two or more need type 2, 3 or 4.
    return selectedCount <= 1 || MailTypeTakesParts(mailType);
}

MailDialogPrep PrepareMailDialog(const std::vector<std::u16string>& selectedTitles,
                                 std::u16string_view currentName, std::u16string_view currentComment,
                                 int mailType, bool chkPass, const std::function<bool()>& askFirstFour) {
    MailDialogPrep p;
    const PartChoice c = ChooseParts(selectedTitles, askFirstFour);
    if (c.cancelled) {
        p.cancelled = true;
        return p;
    }
    p.musicName = c.musicName;
    p.mailType = mailType;
    if (c.rows.size() > 1) {
        p.subject = c.musicName;
        // Several parts force a single-melody type 0 or 1 to type 2 and disable those two options;
        // types 2 to 4 are kept.
        if (!MailTypeTakesParts(mailType)) p.mailType = 2;
        p.singleTypesEnabled = false;
    } else {
        p.subject = currentName;
        p.singleTypesEnabled = true;
    }
    p.body = currentComment;
    p.clearPass = !chkPass;
    return p;
}

bool MelodyEmpty(std::u16string_view noteText) { return TrimBlanks(noteText).empty(); }

std::vector<PartSource> PartSources(const std::vector<std::u16string>& chosenNames,
                                    std::u16string_view currentName) {
    std::vector<PartSource> out;
    if (chosenNames.empty()) {
        out.push_back({std::u16string(currentName), true});
        return out;
    }
    // A part counts as the editor's only when its name equals a non-empty current name.
    for (const auto& n : chosenNames) out.push_back({n, !currentName.empty() && n == currentName});
    return out;
}

MailPart StoredMailPart(const SongStore& store, std::u16string_view name, int defaultProgram) {
    MailPart part{{}, defaultProgram};
    IniFile f(store.SongPath(name));
    // A file that will not load gives an empty melody and defaultProgram.
    if (!f.Load()) return part;
    part.noteText = MusicFromStored(f.Get(kSongSection, u"Music"));
    long prog = 0;
    if (ParseNumber(f.Get(kSongSection, u"Neiro"), prog) && prog >= 0 && prog <= 127)
        part.program = static_cast<int>(prog);
    return part;
}

MailPayload WriteMailPayload(int mailType, const std::vector<MailPart>& parts, std::u16string_view title,
                             double tempoBpm) {
    MailPayload p;
    if (parts.empty()) return p;
    const std::u16string& first = parts.front().noteText;
    switch (mailType) {
        case 0: {
            // Type 0 needs both writers. The Alpha5 message is kept unless the PmailDX writer has
            // its own, and the bytes are moved out only when both succeeded.
            FormatBytes a = EncodeAlpha5(first, tempoBpm, title);
            p.message = a.message;
            if (!a.ok) return p;
            FormatBytes d = EncodePmailDX(first, tempoBpm);
            if (!d.message.empty()) p.message = d.message;
            if (!d.ok) return p;
            p.alpha5Bin = std::move(a.bytes);
            p.melodyBin = std::move(d.bytes);
            p.ok = true;
            return p;
        }
        case 1: {
            int failed = -1;
            // Only the first part is written. A failed token index is reported as part 0, and a
            // failure with no index leaves both fields at -1.
            auto line = EncodeCharaMail(first, tempoBpm, &failed);
            if (!line) {
                if (failed >= 0) {
                    p.failedPart = 0;
                    p.failedToken = failed;
                }
                return p;
            }
            p.cmlText = std::move(*line);
            p.ok = true;
            return p;
        }
        case 2:
        case 4: {
            std::vector<MldPartText> mp;
            for (const auto& part : parts) mp.push_back({part.noteText, part.program});
            // Type 4 runs the same MLD writer with its last flag set, and the writer's message is
            // passed on even when the write succeeds.
            FormatBytes m = EncodeMld(mp, title, tempoBpm, mailType == 4);
            p.message = m.message;
            if (!m.ok) return p;
            p.melodyBin = std::move(m.bytes);
            p.ok = true;
            return p;
        }
        case 3: {
            std::vector<std::u16string> texts;
            for (const auto& part : parts) texts.push_back(part.noteText);
            p.melodyBin = EncodeSmd(texts, title, tempoBpm);
            // The SMD writer signals failure only through empty bytes, so type 3 never sets a
            // message.
            p.ok = !p.melodyBin.empty();
            return p;
        }
        default: return p;
    }
}

std::u16string ConvertErrorLine(const MailPayload& p, const std::vector<MailPart>& parts) {
    std::u16string out(kConvertErrorLine);
    if (p.failedPart >= 0 && p.failedPart < static_cast<int>(parts.size()) && p.failedToken >= 0) {
        const std::u16string& t = parts[static_cast<std::size_t>(p.failedPart)].noteText;
        std::size_t start = 0;
        // The token is found by skipping failedToken spaces. For 1ド 2中レ 3ミ and token 1, start
        // lands after the first space and end at the next space, giving （2 番目の音符「2中レ」）. An index
        // past the last token adds nothing.
        for (int k = 0; k < p.failedToken && start != std::u16string::npos; ++k) {
            start = t.find(u' ', start);
            if (start != std::u16string::npos) ++start;
        }
        if (start != std::u16string::npos && start < t.size()) {
            const std::size_t end = std::min(t.find(u' ', start), t.size());
            out += u"（" + FromUtf8(std::to_string(p.failedToken + 1)) + u" 番目の音符「" +
                   t.substr(start, end - start) + u"」）";
        }
    }
    return out + u"\r\n";
}

std::u16string RecipientLine(std::u16string_view addr) {
    return u"! 宛先: " + std::u16string(addr) + u"\r\n";
}

// Asked of the encoder that writes the mail, so a look-alike that CP932 sends
// under another code (U+301C as 21 41) counts as carried.
std::u16string MailUnfit(std::u16string_view text) { return JisUnfit(text); }

std::u16string MailUnfitQuestion(std::u16string_view chars) {
    std::u16string shown;
    for (std::size_t i = 0; i < chars.size();) {
        const std::size_t n = CharLength(chars, i);
        // Names are separated by single blanks, with none before the first.
        if (!shown.empty()) shown += u' ';
        // A byte kept from a file has no glyph: named as the music box shows it.
        shown += ShownName(chars.substr(i, n));
        i += n;
    }
    return u"次の文字はメールで送れません（「?」か「〓」になります）：" + shown +
           u"\r\nこのまま送信しますか？";
}

std::u16string MailTextOf(const MailContent& m) {
    const int t = m.mailType;
    std::u16string text = m.subject + m.userName + m.musicName + m.kashu + m.jan;
    // The MLD mails do not send the message; only the URL notice the
    // handset's address.
    if (t == 0 || t == 1 || t == 3) text += m.text;
    // Type 2 adds neither the message nor an address, and only type 4 adds the i-mode address.
    if (t == 4) text += m.iMailAddr;
    return text;
}

}  // namespace fonel
