#pragma once
// MIDI outputs of this machine. Entry 0 "(標準)" is the default output: a
// built-in FluidSynth synthesizer with the system's General MIDI SoundFont
// playing through the default audio output. ALSA sequencer ports (RtMidi)
// follow. Without a usable audio output, entry 0 is the first sequencer port;
// with neither the list is empty.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/MidiOut.h"

namespace fonel {

// The synthesizer. Made with an audio driver it sounds by itself; made
// offline it only renders when asked (tests, measurements).
class FluidSynthOut : public MidiOut {
public:
    ~FluidSynthOut() override;

    // default-GM.sf2, else FluidR3_GM.sf2 under /usr/share/sounds/sf2; "" when neither exists.
    static std::string SoundFontPath();
    // Whether FluidSynth can reach an audio output on this machine.
    static bool AudioAvailable();
    // nullptr when the SoundFont cannot be loaded (or, with audio, no driver starts).
    static std::unique_ptr<FluidSynthOut> CreateAudio(const std::string& soundFont, int periodFrames = 64);
    static std::unique_ptr<FluidSynthOut> CreateOffline(const std::string& soundFont, int sampleRate = 44100);

    void ShortMsg(std::uint32_t msg) override;
    void Reset() override;
    void Close() override;
    bool IsOpen() const override;

    // Offline: the next frames of sound, left and right.
    void Render(float* left, float* right, int frames);
    int SampleRate() const { return sampleRate_; }
    // Latency the audio output adds (period x periods), 0 offline.
    double OutputLatencyMs() const;

    // Called right after a message reached the synthesizer.
    void SetOnDelivered(std::function<void(std::uint32_t)> fn) { onDelivered = std::move(fn); }

private:
    std::function<void(std::uint32_t)> onDelivered;
    FluidSynthOut() = default;
    struct Impl;
    std::unique_ptr<Impl> d_;
    int sampleRate_ = 44100;
};

// An ALSA sequencer output port.
class RtMidiPortOut : public MidiOut {
public:
    ~RtMidiPortOut() override;
    static std::unique_ptr<RtMidiPortOut> Open(unsigned port);
    void ShortMsg(std::uint32_t msg) override;
    void Reset() override;
    void Close() override;
    bool IsOpen() const override;

private:
    RtMidiPortOut() = default;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// One output of the port list: its name and how it opens.
struct MidiDeviceEntry {
    QString name;
    std::function<std::unique_ptr<MidiOut>()> open;
};

// What the last look for outputs found: the reasons behind an empty list.
struct MidiFindings {
    bool looked = false;    // false: the list was given, not looked for
    std::string soundFont;  // the General MIDI SoundFont; empty: none
    bool audio = false;     // an audio output opened for the synthesizer
    int sequencerPorts = 0;
};

// Why the list of outputs is empty, as the user reads it: what was found
// missing, one line each; empty when the list was not looked for.
QString NoSoundReason(const MidiFindings& found);

// The port list of the settings dialog and the open output.
class MidiDevices {
public:
    MidiDevices();
    ~MidiDevices();

    // Lists the outputs again; the open one stays open.
    void Enumerate();
    // "(標準)" first, then the sequencer ports. Empty: no device.
    const QStringList& Names() const { return names_; }
    // Closes the open output and opens entry listIndex; null when it cannot.
    MidiOut* Open(int listIndex);
    MidiOut* Current() const { return current_.get(); }
    int CurrentIndex() const { return currentIndex_; }
    void Close();
    // Called with the open output just before it is closed and deleted, so
    // that no one keeps sending to it.
    void SetAboutToClose(std::function<void(MidiOut*)> fn) { aboutToClose = std::move(fn); }
    // Called after every open and close, whatever came of it.
    void SetOnChanged(std::function<void()> fn) { onChanged = std::move(fn); }

    // Tests: list and open these instead of the machine's outputs.
    void SetEntries(std::vector<MidiDeviceEntry> entries, MidiFindings found = {});
    const MidiFindings& Found() const { return found_; }
    // Why no output is open (empty while one is): what was found missing
    // for an empty list, else the entry that did not open, else that none is.
    QString NoSoundReason() const;

private:
    std::function<void(MidiOut*)> aboutToClose;
    std::function<void()> onChanged;
    std::vector<MidiDeviceEntry> entries_;
    QStringList names_;
    std::unique_ptr<MidiOut> current_;
    int currentIndex_ = -1;
    int failedIndex_ = -1;  // the entry whose open failed last
    MidiFindings found_;
};

// Short message parts.
inline int MidiStatus(std::uint32_t m) { return static_cast<int>(m & 0xFF); }
inline int MidiData1(std::uint32_t m) { return static_cast<int>((m >> 8) & 0x7F); }
inline int MidiData2(std::uint32_t m) { return static_cast<int>((m >> 16) & 0x7F); }

}  // namespace fonel
