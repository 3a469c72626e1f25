#pragma once
// What a test of the main window starts from: a store of its own in a
// temporary folder, the prompt that answers in the user's place, and the
// context the window is given.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/AppContext.h"
#include "shell/dlgSet.h"
#include "platform/MidiDevices.h"
#include "shell/frmFonel.h"
#include "support/RecordingMidiOut.h"
#include "support/ScriptedPrompt.h"
#include "support/SongFile.h"
#include "support/TestContext.h"

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    std::filesystem::path Root() const {
        return std::filesystem::path(QFile::encodeName(home.path()).toStdString());
    }
    AppContext& Ctx() {
        if (!ctx_) ctx_ = fonel::test::MakeContext(home.path(), prompt);
        return *ctx_;
    }
    // A song file in the store's song folder (CP932, as the store keeps it).
    void Song(const std::string& name, std::u16string_view body) {
        std::filesystem::create_directories(Root() / "log");
        fonel::test::WriteCp932File(Root() / "log" / (name + ".ini"), body);
    }
    // Runs fn while the settings dialog is shown modally, then closes it
    // with Cancel unless fn closed it.
    static void WithSettings(frmFonel* w, const std::function<void(dlgSet*)>& fn) {
        QTimer::singleShot(0, w, [w, fn] {
            dlgSet* d = w->SettingsDialog();
            ASSERT_TRUE(d->isVisible());
            fn(d);
            if (d->isVisible()) d->cmdEnd_Click(1);
        });
        w->TopButton("Set")->trigger();
    }

    // A MIDI port entry whose output records what it is sent; each output
    // opened is kept in outputs.
    fonel::MidiDeviceEntry RecordingPort(const QString& name = QStringLiteral("(標準)")) {
        return {name, [this] {
                    auto m = std::make_unique<fonel::RecordingMidiOut>();
                    outputs.push_back(m.get());
                    return std::unique_ptr<fonel::MidiOut>(std::move(m));
                }};
    }

    QTemporaryDir home;
    fonel::ScriptedPrompt prompt;
    std::vector<fonel::RecordingMidiOut*> outputs;
    std::unique_ptr<AppContext> ctx_;
};
