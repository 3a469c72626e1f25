#pragma once
// What the windows of the program share, built once at the start (FonelMain,
// or a test for its own temporary store) and handed to every window through
// its constructor: the store, the settings, the MIDI output, message boxes,
// the clock and the secret store. No window looks these up by itself.
#include <QFont>
#include <QObject>

#include <filesystem>

#include "platform/Clock.h"
#include "platform/MidiDevices.h"
#include "platform/MidiOut.h"
#include "platform/SecretStore.h"
#include "platform/UserPrompt.h"
#include "shell/Settings.h"

// The live settings (section "設定"). Whoever changes a value says which
// kind changed; the windows that show it follow through Changed.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    enum Aspect { Timbre, Tempo, Keys, Font, Families, UserName, Cursor };
    fonel::Settings& Values() { return values_; }
    const fonel::Settings& Values() const { return values_; }
    void Notify(Aspect what) { emit Changed(what); }
    // Font i of the settings: 0 the note text, 1 the key instructions.
    QFont FontOf(int i) const;

signals:
    void Changed(SettingsModel::Aspect what);

private:
    fonel::Settings values_;
};

struct AppContext {
    AppContext(std::filesystem::path root, fonel::UserPrompt& prompt, fonel::Clock& clock,
               fonel::SecretStore& secrets);

    const std::filesystem::path storeRoot;  // Fonel.ini, log/, Text/
    const std::filesystem::path iniPath;
    SettingsModel settings;
    fonel::MidiDevices midiDevices;     // "(標準)", then ALSA sequencer ports
    fonel::MidiOut* midiOut = nullptr;  // the open output, or null when there is none
    fonel::UserPrompt& prompt;
    fonel::Clock& clock;
    fonel::SecretStore& secrets;
};
