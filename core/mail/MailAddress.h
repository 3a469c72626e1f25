#pragma once
// What a mail address, a POP3 user ID or a password may hold: the command
// lines are written in CP932 and plain SMTP and POP3 take printable ASCII, so
// anything else reaches the server as "?" or another character. Addresses go
// and are kept as typed or not at all; blanks at their ends are dropped.
#include <string>
#include <string_view>
#include <vector>

namespace fonel {

// The address without the blanks an input method or a paste leaves at its
// ends (ASCII blank, tab, U+3000, no-break space and the other Unicode
// spaces).
std::u16string TrimAddress(std::u16string_view addr);

// The characters of text that a command line cannot carry as typed, each
// once, in order: anything whose byte on the line is not a printable ASCII
// character reading back as itself ("é" as "?", "¥" as "\", a full-width
// "＠", a tab, DEL).
std::u16string LineUnfit(std::u16string_view text);
// The same for a mail address, and the "," that the address histories of
// Fonel.ini end each entry with (an address holding one would read back as
// two).
std::u16string AddressUnfit(std::u16string_view addr);

// Characters as a message names them, each in 「」: a visible one as itself,
// one that cannot be seen (a blank other than the ASCII one, a control, a
// zero-width or joining character, a lone combining mark) by its code and
// name, "U+3000（全角空白）", so that it can be found.
std::u16string NamedChars(std::u16string_view chars);

// The refusal of a send to or from such an address, naming it and them;
// empty when addr goes as typed.
std::u16string AddressRefusal(std::u16string_view addr);
// The refusal of a receive whose user ID or password holds such characters;
// empty when it goes as typed. The user ID's are named; the password's only
// by their kinds (full-width, blanks, controls and unseen ones, any other),
// never one of them nor its code.
std::u16string UserIdRefusal(std::u16string_view userId);
std::u16string PassRefusal(std::u16string_view pass);

// An address typed where it is only kept (the first-run wizard) that the
// mail cannot carry: naming it and them; empty when it may be kept.
std::u16string AddressNotKept(std::u16string_view addr);

// A box whose text was not written to Fonel.ini because the text cannot go as
// typed: the box's caption, the text, its unfit characters and what the file
// keeps instead.
struct NotSaved {
    std::u16string field, typed, unfit, kept;
};
// What the user is told of them: one paragraph a box.
std::u16string NotSavedText(const std::vector<NotSaved>& boxes);

}  // namespace fonel
