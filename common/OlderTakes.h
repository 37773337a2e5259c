#pragma once

namespace ln
{
// The song of the takes from before songs existed: their folder in the takes folder, and their
// heading in the cloud takes sheet.
inline constexpr const char* olderTakesSong = "Older takes";
} // namespace ln
