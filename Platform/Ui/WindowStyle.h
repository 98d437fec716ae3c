#pragma once
// Window style bits: the numbers of the original platform, which the window
// code and saved layouts were written against. One list for every layer.
#include <cstdint>

namespace Platform::Ui {

namespace Style {
inline constexpr std::uint32_t Popup = 0x80000000u;
inline constexpr std::uint32_t Child = 0x40000000u;
inline constexpr std::uint32_t Visible = 0x10000000u;
inline constexpr std::uint32_t ClipChildren = 0x02000000u;
inline constexpr std::uint32_t Caption = 0x00C00000u;
inline constexpr std::uint32_t SysMenu = 0x00080000u;
inline constexpr std::uint32_t ThickFrame = 0x00040000u;
}  // namespace Style

namespace ExStyle {
inline constexpr std::uint32_t DlgModalFrame = 0x00000001u;
inline constexpr std::uint32_t TopMost = 0x00000008u;
inline constexpr std::uint32_t ToolWindow = 0x00000080u;
}  // namespace ExStyle

}  // namespace Platform::Ui
