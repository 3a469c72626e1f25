/*
 * Implements the machine's MIDI outputs and the list that opens them. FluidSynthOut wraps a
 * FluidSynth synthesizer behind Impl, which either drives an audio output or renders on request.
 * RtMidiPortOut wraps an ALSA sequencer port, and each backend compiles to inert stubs when its
 * library is absent. MidiDevices::Enumerate probes for a SoundFont, an audio output and sequencer
 * ports, then builds entries whose open functions create those outputs. It records what it found
 * so NoSoundReason can explain an empty list. MidiDevices owns at most one open output, and Open
 * closes the current one before opening another.
 */
#include "platform/MidiDevices.h"

#include <atomic>
#include <filesystem>

#ifdef FONEL_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif
#ifdef FONEL_HAVE_RTMIDI
#include <RtMidi.h>
#endif

namespace fonel {

namespace {
// Name of the default entry; it is also used for a sequencer port whose name is blank.
const QString kDefaultName = QStringLiteral("(標準)");
}

// ---------------------------------------------------------------- FluidSynth

#ifdef FONEL_HAVE_FLUIDSYNTH
namespace {
// Set while audio drivers are probed, so that LogHandler drops every message.
std::atomic<bool> gQuietLog{false};

// Passes warning, error and panic messages to FluidSynth's default logger. Info and debug messages
// are always dropped, and every message is dropped while gQuietLog is set.
void LogHandler(int level, const char* message, void* data) {
    // Probing for an audio output fails loudly on a machine without one.
    if (gQuietLog.load() || level > FLUID_WARN) return;
    fluid_default_log_function(level, message, data);
}

void InstallLog() {
    // Installed once per process, for all five levels, so every FluidSynth message goes through
    // LogHandler.
    static bool done = false;
    if (done) return;
    done = true;
    for (int l : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(l, LogHandler, nullptr);
}

// Scope guard: logging is quiet from construction to destruction, including early returns from the
// driver loop.
struct QuietLog {
    QuietLog() { gQuietLog = true; }
    ~QuietLog() { gQuietLog = false; }
};

// Audio drivers worth trying, the configured default first.
std::vector<std::string> AudioDrivers(fluid_settings_t* s) {
    std::vector<std::string> out;
    char* def = nullptr;
    // dupstr hands back a copy that must be released with fluid_free.
    if (fluid_settings_dupstr(s, "audio.driver", &def) == FLUID_OK && def) {
        out.emplace_back(def);
        fluid_free(def);
    }
    // The fixed names follow, skipping any already present. Example: with a default of "alsa", the
    // order is alsa, pulseaudio, pipewire.
    for (const char* d : {"pulseaudio", "pipewire", "alsa"}) {
        bool seen = false;
        for (auto& o : out) seen = seen || o == d;
        if (!seen) out.emplace_back(d);
    }
    return out;
}
}  // namespace

// Owns the FluidSynth objects. The destructor frees the driver before the synth it pulls from, and
// the synth before its settings.
struct FluidSynthOut::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    int periodFrames = 0, periods = 0;
    bool open = false;

    ~Impl() {
        if (driver) delete_fluid_audio_driver(driver);
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
    // On failure, the partly built objects are freed by the destructor.
    bool Make(int sampleRate) {
        InstallLog();
        settings = new_fluid_settings();
        if (!settings) return false;
        fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        synth = new_fluid_synth(settings);
        return synth != nullptr;
    }
    // Starts the first audio driver that opens, with a short period.
    bool StartAudio(int period) {
        // periods is fixed at 2 and OutputLatencyMs multiplies the two. Example: 64 frames x 2
        // periods at 44100 Hz is about 2.9 ms.
        periodFrames = period;
        periods = 2;
        fluid_settings_setint(settings, "audio.period-size", period);
        fluid_settings_setint(settings, "audio.periods", periods);
        QuietLog quiet;
        for (const std::string& d : AudioDrivers(settings)) {
            // A driver name the settings reject is skipped, and the search goes on.
            if (fluid_settings_setstr(settings, "audio.driver", d.c_str()) != FLUID_OK) continue;
            driver = new_fluid_audio_driver(settings, synth);
            if (driver) return true;
        }
        return false;
    }
};

// Defined here, where Impl is complete, so that unique_ptr can delete it.
FluidSynthOut::~FluidSynthOut() = default;

// Returns the first of the two fixed paths that is a regular file. The error_code overload turns a
// filesystem error into "absent" instead of an exception.
std::string FluidSynthOut::SoundFontPath() {
    namespace fs = std::filesystem;
    for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p;
    }
    return {};
}

bool FluidSynthOut::AudioAvailable() {
    // A throwaway synth at 44100 Hz with a 64-frame period. Its destructor shuts the driver down
    // again, so this only tells whether one opens.
    Impl probe;
    if (!probe.Make(44100)) return false;
    return probe.StartAudio(64);
}

std::unique_ptr<FluidSynthOut> FluidSynthOut::CreateAudio(const std::string& soundFont, int periodFrames) {
    // Built with new because the constructor is private; each early return frees what was built.
    std::unique_ptr<FluidSynthOut> o(new FluidSynthOut);
    o->d_ = std::make_unique<Impl>();
    if (!o->d_->Make(44100)) return nullptr;
    // An empty path, or a SoundFont that fails to load, gives nullptr.
    if (soundFont.empty() || fluid_synth_sfload(o->d_->synth, soundFont.c_str(), 1) == FLUID_FAILED)
        return nullptr;
    // sampleRate_ keeps its default 44100, which matches the rate given to Make; OutputLatencyMs
    // divides by it.
    if (!o->d_->StartAudio(periodFrames)) return nullptr;
    o->d_->open = true;
    return o;
}

std::unique_ptr<FluidSynthOut> FluidSynthOut::CreateOffline(const std::string& soundFont, int sampleRate) {
    std::unique_ptr<FluidSynthOut> o(new FluidSynthOut);
    o->d_ = std::make_unique<Impl>();
    // Set before Make, so SampleRate reports the rate the synth renders at.
    o->sampleRate_ = sampleRate;
    if (!o->d_->Make(sampleRate)) return nullptr;
    if (soundFont.empty() || fluid_synth_sfload(o->d_->synth, soundFont.c_str(), 1) == FLUID_FAILED)
        return nullptr;
    o->d_->open = true;
    return o;
}

void FluidSynthOut::ShortMsg(std::uint32_t msg) {
    if (!d_ || !d_->open) return;
    // status is the low byte and the channel is its low nibble. Example: 0x00643C90 gives status
    // 0x90, channel 0, key 0x3C and velocity 0x64.
    const int status = MidiStatus(msg), ch = status & 0x0F, a = MidiData1(msg), b = MidiData2(msg);
    fluid_synth_t* s = d_->synth;
    switch (status & 0xF0) {
        case 0x80: fluid_synth_noteoff(s, ch, a); break;
        case 0x90:
            // A note-on with velocity 0 is handled as a note-off.
            if (b == 0)
                fluid_synth_noteoff(s, ch, a);
            else
                fluid_synth_noteon(s, ch, a, b);
            break;
        case 0xA0: fluid_synth_key_pressure(s, ch, a, b); break;
        case 0xB0: fluid_synth_cc(s, ch, a, b); break;
        case 0xC0: fluid_synth_program_change(s, ch, a); break;
        case 0xD0: fluid_synth_channel_pressure(s, ch, a); break;
        // Joins the two 7-bit data bytes, low first. Example: a = 0x00 and b = 0x40 give 0x2000.
        case 0xE0: fluid_synth_pitch_bend(s, ch, a | (b << 7)); break;
        // Statuses from 0xF0 up reach nothing and skip onDelivered.
        default: return;
    }
    if (onDelivered) onDelivered(msg);
}

void FluidSynthOut::Reset() {
    // Channel -1 turns notes off on every channel.
    if (d_ && d_->open) fluid_synth_all_notes_off(d_->synth, -1);
}

// Deletes only the driver and keeps the synth, so Render still works after Close while IsOpen
// reports false.
void FluidSynthOut::Close() {
    if (!d_) return;
    if (d_->driver) {
        delete_fluid_audio_driver(d_->driver);
        d_->driver = nullptr;
    }
    d_->open = false;
}

bool FluidSynthOut::IsOpen() const { return d_ && d_->open; }

void FluidSynthOut::Render(float* left, float* right, int frames) {
    if (!d_ || !d_->synth) return;
    fluid_synth_write_float(d_->synth, frames, left, 0, 1, right, 0, 1);
}

double FluidSynthOut::OutputLatencyMs() const {
    if (!d_ || !d_->driver) return 0;
    // An offline output has no driver and returns 0 above, so only audio outputs reach this
    // division.
    return 1000.0 * d_->periodFrames * d_->periods / sampleRate_;
}

#else  // no FluidSynth

struct FluidSynthOut::Impl {};
FluidSynthOut::~FluidSynthOut() = default;
std::string FluidSynthOut::SoundFontPath() { return {}; }
bool FluidSynthOut::AudioAvailable() { return false; }
std::unique_ptr<FluidSynthOut> FluidSynthOut::CreateAudio(const std::string&, int) { return nullptr; }
std::unique_ptr<FluidSynthOut> FluidSynthOut::CreateOffline(const std::string&, int) { return nullptr; }
void FluidSynthOut::ShortMsg(std::uint32_t) {}
void FluidSynthOut::Reset() {}
void FluidSynthOut::Close() {}
bool FluidSynthOut::IsOpen() const { return false; }
// Without FluidSynth, Render fills both buffers with silence.
void FluidSynthOut::Render(float* l, float* r, int frames) {
    for (int i = 0; i < frames; ++i) l[i] = r[i] = 0;
}
double FluidSynthOut::OutputLatencyMs() const { return 0; }
#endif

// ---------------------------------------------------------------- RtMidi

#ifdef FONEL_HAVE_RTMIDI
namespace {
// Swallows RtMidi error reports; failures are handled by the try blocks and the state checks.
void QuietRtError(RtMidiError::Type, const std::string&, void*) {}

// Names of the ALSA sequencer output ports; empty without a sequencer.
QStringList SequencerPorts() {
    QStringList out;
    try {
        // A temporary client used only to count and name ports. An exception stops the loop and
        // returns the names gathered so far.
        RtMidiOut probe(RtMidi::LINUX_ALSA, "Fonel");
        probe.setErrorCallback(QuietRtError, nullptr);
        unsigned n = probe.getPortCount();
        for (unsigned i = 0; i < n; ++i) out << QString::fromStdString(probe.getPortName(i));
    } catch (...) {}
    return out;
}
}  // namespace

struct RtMidiPortOut::Impl {
    std::unique_ptr<RtMidiOut> out;
};

RtMidiPortOut::~RtMidiPortOut() = default;

std::unique_ptr<RtMidiPortOut> RtMidiPortOut::Open(unsigned port) {
    std::unique_ptr<RtMidiPortOut> o(new RtMidiPortOut);
    o->d_ = std::make_unique<Impl>();
    try {
        o->d_->out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Fonel");
        o->d_->out->setErrorCallback(QuietRtError, nullptr);
        // A port number past the current count gives nullptr.
        if (port >= o->d_->out->getPortCount()) return nullptr;
        o->d_->out->openPort(port, "Fonel");
        // Opening can fail without throwing, so the port state is checked as well.
        if (!o->d_->out->isPortOpen()) return nullptr;
    } catch (...) { return nullptr; }
    return o;
}

void RtMidiPortOut::ShortMsg(std::uint32_t msg) {
    if (!IsOpen()) return;
    const int status = MidiStatus(msg);
    // Program change (0xC0) and channel pressure (0xD0) send one data byte; every other status
    // sends two. Example: 0x05C0 sends C0 05.
    std::vector<unsigned char> bytes{static_cast<unsigned char>(status),
                                     static_cast<unsigned char>(MidiData1(msg))};
    const int kind = status & 0xF0;
    if (kind != 0xC0 && kind != 0xD0) bytes.push_back(static_cast<unsigned char>(MidiData2(msg)));
    try {
        // A send error is swallowed, so the message is simply lost.
        d_->out->sendMessage(&bytes);
    } catch (...) {}
}

void RtMidiPortOut::Reset() {
    // All notes off on every channel.
    for (int ch = 0; ch < 16; ++ch) ShortMsg(static_cast<std::uint32_t>(0xB0 | ch) | (123u << 8));
}

void RtMidiPortOut::Close() {
    // Releasing the RtMidiOut makes IsOpen false, and a second Close does nothing.
    if (d_ && d_->out) {
        try {
            d_->out->closePort();
        } catch (...) {}
        d_->out.reset();
    }
}

bool RtMidiPortOut::IsOpen() const { return d_ && d_->out && d_->out->isPortOpen(); }

#else  // no RtMidi
namespace {
QStringList SequencerPorts() { return {}; }
}  // namespace
struct RtMidiPortOut::Impl {};
RtMidiPortOut::~RtMidiPortOut() = default;
std::unique_ptr<RtMidiPortOut> RtMidiPortOut::Open(unsigned) { return nullptr; }
void RtMidiPortOut::ShortMsg(std::uint32_t) {}
void RtMidiPortOut::Reset() {}
void RtMidiPortOut::Close() {}
bool RtMidiPortOut::IsOpen() const { return false; }
#endif

// ---------------------------------------------------------------- port list

MidiDevices::MidiDevices() = default;

MidiDevices::~MidiDevices() {
    // The callbacks are cleared first, so Close during destruction calls back into nothing.
    aboutToClose = nullptr;
    onChanged = nullptr;
    Close();
}

QString NoSoundReason(const MidiFindings& found) {
    // Entries given through SetEntries leave looked false, which gives no reason.
    if (!found.looked) return {};
    QStringList why;
    // A missing SoundFont is reported instead of the audio output, because Enumerate does not
    // probe audio without one.
    if (found.soundFont.empty())
        why << QStringLiteral(
            "内蔵シンセサイザーの音色（General MIDI のサウンドフォント "
            "/usr/share/sounds/sf2/default-GM.sf2）がありません。");
    else if (!found.audio)
        why << QStringLiteral(
            "内蔵シンセサイザーの音を出す音声出力（PulseAudio・PipeWire・ALSA）が開けません。");
    // Checked apart from the synthesizer, so two lines can appear, joined by a line feed.
    if (found.sequencerPorts == 0)
        why << QStringLiteral("MIDI 機器（ALSA シーケンサーのポート）がありません。");
    return why.join(u'\n');
}

void MidiDevices::Enumerate() {
    std::vector<MidiDeviceEntry> list;
    MidiFindings found;
    found.looked = true;
    // Audio is probed only when a SoundFont exists. The entry captures the path, so it loads the
    // same file.
    const std::string sf = FluidSynthOut::SoundFontPath();
    found.soundFont = sf;
    found.audio = !sf.empty() && FluidSynthOut::AudioAvailable();
    if (found.audio) {
        list.push_back(
            {kDefaultName, [sf]() -> std::unique_ptr<MidiOut> { return FluidSynthOut::CreateAudio(sf); }});
    }
    const QStringList ports = SequencerPorts();
    found.sequencerPorts = static_cast<int>(ports.size());
    // Without the synthesizer, the default entry opens sequencer port 0, which is then also listed
    // under its own name.
    if (list.empty() && !ports.isEmpty()) {
        list.push_back({kDefaultName, []() -> std::unique_ptr<MidiOut> { return RtMidiPortOut::Open(0); }});
    }
    for (int i = 0; i < ports.size(); ++i) {
        QString name = ports[i].trimmed().isEmpty() ? kDefaultName : ports[i];
        // The list index is the RtMidi port index, so the entry opens the port at the index it had
        // when it was listed.
        const unsigned port = static_cast<unsigned>(i);
        list.push_back({name, [port]() -> std::unique_ptr<MidiOut> { return RtMidiPortOut::Open(port); }});
    }
    // Replaces the entries but leaves the open output untouched.
    SetEntries(std::move(list), std::move(found));
}

void MidiDevices::SetEntries(std::vector<MidiDeviceEntry> entries, MidiFindings found) {
    entries_ = std::move(entries);
    found_ = std::move(found);
    // A failure index would point into the old list, so it is reset.
    failedIndex_ = -1;
    names_.clear();
    for (const auto& e : entries_) names_ << e.name;
}

void MidiDevices::Close() {
    // aboutToClose sees the output while it is still alive. Reset then silences held notes before
    // the port or driver goes away.
    if (current_ && aboutToClose) aboutToClose(current_.get());
    if (current_) {
        current_->Reset();
        current_->Close();
    }
    current_.reset();
    currentIndex_ = -1;
    // Fires even when nothing was open. Open triggers it once through this Close and once more
    // with its outcome, unless the index is out of range.
    if (onChanged) onChanged();
}

MidiOut* MidiDevices::Open(int listIndex) {
    Close();
    // An out-of-range index closes the current output and leaves failedIndex_ as it was.
    if (listIndex < 0 || listIndex >= static_cast<int>(entries_.size())) return nullptr;
    // An entry without an open function counts as a failed open.
    current_ = entries_[listIndex].open ? entries_[listIndex].open() : nullptr;
    // An output that was made but reports not open is discarded as a failure too.
    if (!current_ || !current_->IsOpen()) {
        current_.reset();
        failedIndex_ = listIndex;
        if (onChanged) onChanged();
        return nullptr;
    }
    failedIndex_ = -1;
    currentIndex_ = listIndex;
    if (onChanged) onChanged();
    return current_.get();
}

QString MidiDevices::NoSoundReason() const {
    if (current_) return {};
    // An empty list is explained by what Enumerate found.
    if (names_.isEmpty()) return fonel::NoSoundReason(found_);
    // Otherwise names the entry whose last open failed. A successful open or a new list resets
    // that index.
    if (failedIndex_ >= 0 && failedIndex_ < names_.size())
        return QStringLiteral("MIDI 出力ポート「%1」を開けませんでした。").arg(names_[failedIndex_]);
    return QStringLiteral("MIDI 出力ポートが開いていません。");
}

}  // namespace fonel
