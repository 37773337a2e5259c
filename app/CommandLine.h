#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ln
{

// `--version` and `--help` are answered with the text to print, before anything starts (no window,
// no audio device). Any other command line starts the program, and its arguments are ignored.
std::optional<std::string> answerCommandLine (const std::vector<std::string>& arguments);

} // namespace ln
