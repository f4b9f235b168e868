// The window messages a windowed kind's WindowProc receives (slot 2 of
// TabGroup, ObjectList, ObjectMarket, ObjectMin, ObjectKline). The frame's
// canvas widget turns Qt events into these numbers, as the Win32 messages
// the components were designed around:
//   mouse messages: lParam = x in the low 16 bits, y in the next 16, both
//     signed (read them with LParamX/LParamY), widget coordinates; wParam =
//     the MK_* buttons and keys held.
//   kWmMouseWheel: wParam's high 16 bits = signed delta (120 per notch),
//     low 16 bits MK_*; lParam = position as above.
//   kWmKeyDown / kWmKeyUp: wParam = the virtual-key code (kVk*; letters and
//     digits are their upper-case ASCII codes); lParam 0.
//   kWmSize: wParam 0, lParam = new width low 16 bits, height next 16.
//   kWmMouseLeave: wParam and lParam 0.
// WindowProc returns 1 when it consumed the message.
#pragma once

#include <cstdint>

namespace plotwick {

constexpr uint32_t kWmSize = 0x0005;
constexpr uint32_t kWmSetFocus = 0x0007;
constexpr uint32_t kWmKillFocus = 0x0008;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmLButtonDblClk = 0x0203;
constexpr uint32_t kWmRButtonDown = 0x0204;
constexpr uint32_t kWmRButtonUp = 0x0205;
constexpr uint32_t kWmRButtonDblClk = 0x0206;
constexpr uint32_t kWmMButtonDown = 0x0207;
constexpr uint32_t kWmMButtonUp = 0x0208;
constexpr uint32_t kWmMouseWheel = 0x020A;
constexpr uint32_t kWmMouseLeave = 0x02A3;

constexpr uintptr_t kMkLButton = 0x0001;
constexpr uintptr_t kMkRButton = 0x0002;
constexpr uintptr_t kMkShift = 0x0004;
constexpr uintptr_t kMkControl = 0x0008;
constexpr uintptr_t kMkMButton = 0x0010;

constexpr int kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11,
              kVkMenu = 0x12, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22,
              kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
              kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkNumpad0 = 0x60,
              kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSubtract = 0x6D, kVkDecimal = 0x6E,
              kVkDivide = 0x6F, kVkF1 = 0x70, kVkOemPlus = 0xBB, kVkOemMinus = 0xBD;

// Position packing of mouse messages.
constexpr intptr_t MakePointLParam(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
constexpr int LParamX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
constexpr int LParamY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }
constexpr int WheelDelta(uintptr_t wParam) { return static_cast<int16_t>((wParam >> 16) & 0xFFFF); }

}  // namespace plotwick
