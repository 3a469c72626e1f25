#pragma once
// A handset of one cable family with ringtone slots of its own: for a read
// it answers every frame of the transfer, from the identification query to
// the end frame, and sends what its slot holds; for a write it takes the
// frames, reads what they carry by its own data layouts and keeps it in the
// slot, so a later read gives it back. Its scripts run on a PtyHandset.
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../../core/cable/HandsetData.h"
#include "PtyHandset.h"

namespace fonel::test {

using Steps = std::vector<PtyHandset::Step>;

inline Steps& operator+=(Steps& a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Steps operator+(Steps a, const Steps& b) { return a += b; }
inline Steps operator+(Steps a, const PtyHandset::Step& b) {
    a.push_back(b);
    return a;
}

// A frame the handset awaits at baud and the replies it sends to it.
inline PtyHandset::Step Answer(std::string name, Bytes expect, std::vector<Bytes> replies, int baud = 600) {
    PtyHandset::Step s;
    s.name = std::move(name);
    s.expect = std::move(expect);
    s.replies = std::move(replies);
    s.baud = baud;
    return s;
}

inline PtyHandset::Step Answer(std::string name, std::string_view expect, std::string_view reply,
                               int baud = 600) {
    return Answer(std::move(name), HexBytes(expect), {HexBytes(reply)}, baud);
}

enum class Family { E, AB, S, O, AA, AD, AC, AC2 };
const char* FamilyName(Family f);
inline void PrintTo(Family f, std::ostream* os) { *os << FamilyName(f); }

class HandsetSim {
public:
    explicit HandsetSim(Family f) : family(f) {}

    Family family;
    std::string pin = "7295";  // the PIN the handset takes
    int speedCode = 5;         // its answer to the speed question (5: 9600)
    // How many PIN questions the program has shown: the user keys the PIN
    // on the handset only after each. Unset: at once.
    std::function<int()> shown;

    // What the slots hold (slot number from 1), in the family's own bytes.
    // A slot a map does not hold is empty: a read gets what the family's
    // layout carries for a slot without a song (Type-AA a reply that is no
    // slot block, Type-AC (D502i) no song of that number).
    std::map<int, Bytes> E;                          // tempo, count, notes
    std::map<int, Bytes> AB;                         // the write buffer
    std::map<int, std::array<Bytes, 2>> S;           // header part, note part
    std::map<int, Bytes> O;                          // the whole slot frame
    std::map<int, Bytes> AA;                         // the slot's blocks
    std::map<int, hs::TypeADSong> AD;                // songs in slot order
    std::map<int, Bytes> ADWritten;                  // the image a write sent
    std::map<int, Bytes> AC;                         // the D208 image
    std::map<int, Bytes> AC2;                        // D502i: an MLD file a slot
    std::map<int, std::array<Bytes, 4>> AC2Written;  // D502i: the blocks a write sent

    // The whole transfer, from the identification query to the end frame.
    Steps Read(int slot);
    Steps Write(int slot);
    // The parts of it.
    Steps Greeting(bool write);
    Steps FamilyRead(int slot);
    Steps FamilyWrite(int slot);
    PtyHandset::Step End() const;

    int Baud() const { return BaudOf(speedCode) ? BaudOf(speedCode) : 600; }
    std::string_view Signature() const;
    bool Keyed(int n) const { return !shown || shown() >= n; }

private:
    Steps Handshake();   // speed and PIN frame
    Steps HandsetPin();  // the PIN keyed on the handset (Type-S, Type-AA writes)
    Steps OpeningEAB(int baud);
    Steps AAOpen(int baud);  // AA open, mode, menu and the key frames
    Steps AASlot(int slot, int baud);
    Steps ReadBack();
};

}  // namespace fonel::test
