// The MML and two-character code readers only produce note text of the
// grammar; the chord preview's MML gives a MIDI file our reader takes back.
#include "FuzzText.h"
#include "keyread/KeyTextToOnpu.h"
#include "melody/MmlReader.h"
#include "songstore/MidiFile.h"
#include "songstore/Mml2Midi.h"

using namespace fonel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, size_t n) {
    const std::u16string mml = fuzz::TextFrom(d, n, u"ABCDEFGRabcdefgr+#-.<>0123456789 o@tvCl\r\n");
    if (!IsNoteTextOfGrammar(MmlTextToNoteText(mml))) fuzz::Fail("MML gave text off the grammar");
    const std::u16string code = fuzz::TextFrom(d, n, u"<>;:[]@^-abcdefgABCDEFG0123456789 !\"#$%&'()*+,./=?");
    if (!IsNoteTextOfGrammar(CodeTextToNoteText(code))) fuzz::Fail("code text gave text off the grammar");
    const MmlConversion conv = MmlToMidi(std::string_view(reinterpret_cast<const char*>(d), n));
    if (!ReadMidiFile(WriteMidiFile(conv.song))) fuzz::Fail("our own MIDI file must read back");
    return 0;
}
