/*
 * Answers the help and version options with text for the caller to print; an empty result lets the
 * program start. An option counts wherever it stands among the arguments, but only as an exact,
 * whole match.
 */
#include "app/CommandLine.h"

#include "app/AppInfo.h"

#include <algorithm>

namespace ln
{

namespace
{
const std::string usage = std::string (appInfo::name) + R"usage( records vocal takes in time with a producer's beat.

Usage: lumenook-artist [--help | --version]

Opens the window, joins the last session and plays the beat through the audio devices picked in
"Mic & speakers": "JACK or PipeWire" when a JACK server or PipeWire's JACK layer (pw-jack
lumenook-artist) runs, else "Sound card (ALSA)".

  --help     show this text and exit
  --version  show the version and exit

Takes are kept in ~/Music/Lumenook/My Takes; settings in ~/.config/Lumenook.
)usage";

bool has (const std::vector<std::string>& arguments, const char* option)
{
    return std::find (arguments.begin(), arguments.end(), option) != arguments.end();
}
} // namespace

std::optional<std::string> answerCommandLine (const std::vector<std::string>& arguments)
{
    // Tested before the version, so a command line with both options gets the help text.
    if (has (arguments, "--help") || has (arguments, "-h"))
        return usage;

    // The answer is "Lumenook Artist 0.2.15" and a line end, built from the constants in
    // AppInfo.h.
    if (has (arguments, "--version"))
        return std::string (appInfo::name) + " " + appInfo::version + "\n";

    return std::nullopt;
}

} // namespace ln
