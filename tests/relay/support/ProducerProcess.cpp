/*
 * Starts the producer program with its files in a temporary folder and blocks until it reports
 * that it has joined the room. Tests then read the take files and the log from that folder.
 */
#include "tests/relay/support/ProducerProcess.h"

#include <stdexcept>

namespace ln::test
{

ProducerProcess::ProducerProcess (const juce::String& relayUrl, const juce::String& code, const juce::StringArray& options)
{
    juce::StringArray command { LUMENOOK_PRODUCER_PROGRAM, "--relay", relayUrl, "--code", code,
                                "--takes", folder.child ("takes").getFullPathName(),
                                "--log", folder.child ("log.jsonl").getFullPathName() };
    command.addArray (options);
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        throw std::runtime_error ("lumenook-producer did not start");

    // It prints "joined CODE" once the relay has let it open the room.
    juce::String line;
    // Reading one byte at a time stops right at the line's end instead of waiting for more output.
    // If the program exits early, the read fails and the partial line goes into the exception.
    char c = 0;
    while (! line.endsWithChar ('\n') && process.readProcessOutput (&c, 1) == 1)
        line += c;
    if (line.trim() != "joined " + code)
        throw std::runtime_error ("lumenook-producer said: " + line.toStdString());
}

ProducerProcess::~ProducerProcess()
{
    // The folder member is destroyed after this body, so the process must have ended before its
    // files are removed.
    process.kill();
    process.waitForProcessToFinish (5000);
}

juce::File ProducerProcess::takeFile (int take) const
{
    return folder.child ("takes").getChildFile ("take-" + juce::String (take) + ".wav");
}

juce::Array<juce::var> ProducerProcess::logEntries() const
{
    juce::StringArray lines;
    lines.addLines (folder.child ("log.jsonl").loadFileAsString());
    juce::Array<juce::var> entries;
    for (const auto& line : lines)
        if (line.isNotEmpty())
            entries.add (juce::JSON::parse (line));
    return entries;
}

} // namespace ln::test
