#pragma once

namespace program {

// Constants of the program.
inline constexpr char kApplicationTitle[] = "ScriptoreliaF v.1.01"; // taskbar text, identity of a copy
inline constexpr char kVersionText[] = "Scriptorelia v.1.42";
inline constexpr int kPackingIntervalDays = 14;

} // namespace program
