#pragma once
// The family step of the handsets that speak the D1 06 0F frames: Type-S,
// Type-O (identified as Type-S, told apart by the model probe) and Type-AA.
// A Type-AA write sends the handset's whole melody area again, so the slots
// are read back first and any failure there ends the write before a slot
// frame goes out.
#include <string_view>

#include "cable/TransferDriver.h"

namespace fonel {

inline constexpr std::u16string_view kUnknownModelMessage = u"N????のどれだか不明エラー";
inline constexpr std::u16string_view kLimitLineS = u"※携帯電話の制限で６０音までしか書き込めませんでした。";
inline constexpr std::u16string_view kTypeSSlotMessage =
    u"Type-Sの携帯電話に書き込めるのは着信音１～３です。着信音番号を選び直して下さい。";
inline constexpr std::u16string_view kTypeAASlotMessage =
    u"Type-AAの携帯電話に書き込めるのは着信音１～着信音10です。着信音番号を選び直して下さい。";
inline constexpr std::u16string_view kReadBackFailedMessage =
    u"携帯電話の着信音を読み出せなかったため、書込みを中止しました。携帯電話の着信音はそのままです。";
inline constexpr int kTypeSWriteSlots = 3;
inline constexpr int kTypeAASlots = 10;

// The step, entered for "Type-S" and "Type-AA"; reads or writes by the
// driver's button.
TransferOutcome TransferTypeS_O_AA(TransferDriver& d);

// Before anything of a Type-AA write: a slot above 10 is refused with a
// message (the handset has ten).
bool TypeAAWriteSlotAllowed(TransferDriver& d);
// The slot read-back before a Type-AA write: every slot into d.SlotImage
// (an empty row for an empty slot), then the end frame, the port reopened
// and the handset identified again. False, with a message, when any slot
// could not be read.
bool SlotReadBack(TransferDriver& d);

}  // namespace fonel
