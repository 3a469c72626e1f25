#pragma once
// Start-up decisions that need no window: what a second copy does with its
// command line, the hand-over message between two copies, and the close.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fonel {

// Caption of the main window; a running copy is known by it.
inline constexpr std::u16string_view kAppCaption = u"Fonel Ver 1.6Z";
inline constexpr std::u16string_view kAppTitle = u"Fonel";

// "Fonel Ver 1.6Z は既に起動されています"
std::u16string AlreadyRunningText();
// "「<name>」を保存しますか？" (「編集中の曲」 for a song without a name)
std::u16string SaveQuestionText(std::u16string_view songName);

// The command line is the first argument, taken whole as one path.
// A song file is recognised by ".fnl" at its end, in any letter case.
bool IsSongFileArg(std::u16string_view cmdLine);
// The part after the last "/" (the whole text when there is none).
std::u16string HandOverFileName(std::u16string_view cmdLine);

enum class SecondCopyAction { ReportRunning, HandOver };
SecondCopyAction DecideSecondCopy(std::u16string_view cmdLine);

// Where a handed-over song file goes: log/<file name>. Empty when the name
// could leave the folder or is not a song file name.
std::filesystem::path HandOverTarget(const std::filesystem::path& logDir, std::u16string_view cmdLine);
// True when file names a ".fnl" file directly inside logDir (what the
// running copy accepts from a hand-over message).
bool IsHandOverFileIn(const std::filesystem::path& logDir, const std::filesystem::path& file);

// Name of the local socket of the running copy: one per user and store.
std::string InstanceServerName(std::uint32_t uid, const std::filesystem::path& storeRoot);

// Messages between the copies, one line each (UTF-8, "\n" at the end).
struct InstanceMessage {
    enum Kind { Invalid, Activate, HandOver } kind = Invalid;
    std::u16string file;  // HandOver: the copied file in log/
};
std::string EncodeActivate();
std::string EncodeHandOver(std::u16string_view file);
InstanceMessage DecodeMessage(std::string_view line);  // line without "\n"
inline constexpr std::string_view kInstanceReplyOk = "OK";

// The close of the main window.
enum class SaveAnswer { Yes, No, Cancel };
struct CloseOutcome {
    bool proceed = false;  // the window closes
    bool asked = false;    // the save question was shown
    bool saved = false;    // the song was saved
    bool saveFailed = false;
};
// changed: the note text differs from the text last saved. ask shows the
// question; save saves and reports success. A failed save keeps the window.
CloseOutcome DecideClose(bool changed, const std::function<SaveAnswer()>& ask,
                         const std::function<bool()>& save);

}  // namespace fonel
