#include "devstack/producer/Producer.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace
{
void printUsage()
{
    std::cerr <<
        "usage: lumenook-producer --relay URL --code CODE [--name NAME]\n"
        "         [--wav FILE] [--bpm N] [--metre N/D] [--format opus|rsp2|rspf] [--bitrate N]\n"
        "         [--takes DIR] [--log FILE] [--script FILE] [--on-welcome COMMAND]...\n"
        "         [--voice URL [--voice-record FILE]]  (the voice room's token: LUMENOOK_VOICE_TOKEN)\n"
        "         [--udp on|off] [--ask-again on|off] [--ws-copy on|off] [--direct on|off]\n"
        "  commands come from --script (one a line), from stdin, and from the relay as {\"command\": TEXT};\n"
        "  see devstack/README.md\n";
}

bool isSwitch (const juce::String& value) { return value == "on" || value == "off"; }

std::optional<devstack::ProducerOptions> parse (int argc, char** argv)
{
    devstack::ProducerOptions options;
    double bpm = 120.0;
    juce::String metre = "4/4", format = "opus";

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String key (argv[i]), value { juce::CharPointer_UTF8 (argv[i + 1]) };
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        if (key == "--relay")            options.relayUrl = value;
        else if (key == "--code")        options.code = value;
        else if (key == "--name")        options.name = value;
        else if (key == "--wav")         options.wav = file;
        else if (key == "--bpm")         bpm = value.getDoubleValue();
        else if (key == "--metre")       metre = value;
        else if (key == "--format")      format = value;
        else if (key == "--bitrate")     options.bitrate = value.getIntValue();
        else if (key == "--takes")       options.takesFolder = file;
        else if (key == "--log")         options.log = file;
        else if (key == "--script")      options.script.addLines (file.loadFileAsString());
        else if (key == "--on-welcome")  options.onWelcome.add (value);
        else if (key == "--voice")       options.voiceUrl = value;
        else if (key == "--voice-record") options.voiceRecording = file;
        else if (key == "--udp" && isSwitch (value))        options.udpBeat = value == "on";
        else if (key == "--ask-again" && isSwitch (value))  options.askAgain = value == "on";
        else if (key == "--ws-copy" && isSwitch (value))    options.wsCopy = value == "on";
        else if (key == "--direct" && isSwitch (value))     options.direct = value == "on";
        else                             return std::nullopt;
    }

    const auto tempo = devstack::parseMetre (metre, bpm);
    const bool knownFormat = format == "opus" || format == "rsp2" || format == "rspf";
    if (argc % 2 == 0 || options.relayUrl.isEmpty() || options.code.isEmpty() || ! tempo || ! knownFormat
        || options.bitrate < 6000)
        return std::nullopt;
    options.tempo = *tempo;
    // The token stays off the command line, where every process could read it.
    if (const auto* token = std::getenv ("LUMENOOK_VOICE_TOKEN"))
        options.voiceToken = token;
    options.script.insert (0, "format " + format);
    return options;
}

// Lines typed on stdin become commands on the message thread; the thread ends with the process.
void readCommandsFromStdin (devstack::Producer& producer)
{
    std::thread ([&producer]
    {
        for (std::string line; std::getline (std::cin, line);)
            juce::MessageManager::callAsync ([&producer, command = juce::String (line)]
            {
                if (const auto why = producer.run (command); why.isNotEmpty())
                    std::cerr << "lumenook-producer: " << command << ": " << why << std::endl;
            });
    }).detach();
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    if (! options)
        return printUsage(), 2;

    juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        devstack::Producer producer (*options);
        producer.connect();
        readCommandsFromStdin (producer);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    catch (const std::exception& e)
    {
        std::cerr << "lumenook-producer: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
