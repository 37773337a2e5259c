/*
 * Runs the relay as a child process, learns its ports from the lines it prints, and talks to it
 * over WebSockets. Socket callbacks append what arrives to a peer's lists, and the waiting methods
 * search those lists while runUntil lets messages come in. The producer and control peers make
 * their opening exchange in the constructor and throw when it fails.
 */
#include "tests/relay/support/RelayProcess.h"

#include "tests/support/MessageLoop.h"

#include <stdexcept>

namespace ln::test
{
using lntest::runUntil;


RelayProcess::RelayProcess (const juce::StringArray& options)
{
    juce::StringArray command { LUMENOOK_RELAY_PROGRAM, "--port", "0" };
    command.addArray (options);
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        throw std::runtime_error ("lumenook-relay did not start");

    // The relay prints one line once it listens, "listening on 127.0.0.1:PORT", and a second for its
    // UDP side, "udp on 127.0.0.1:PORT".
    const auto line = readLine();
    port = line.fromLastOccurrenceOf (":", false, false).trim().getIntValue();
    if (! line.startsWith ("listening on ") || port <= 0)
        throw std::runtime_error ("lumenook-relay said: " + line.toStdString());
    if (! options.contains ("--udp"))
        return;
    // Read only when the UDP side was asked for: otherwise no second line comes, and readLine
    // would block on it.
    const auto udpLine = readLine();
    udp = udpLine.fromLastOccurrenceOf (":", false, false).trim().getIntValue();
    if (! udpLine.startsWith ("udp on ") || udp <= 0)
        throw std::runtime_error ("lumenook-relay said: " + udpLine.toStdString());
}

juce::String RelayProcess::readLine()
{
    juce::String line;
    char c = 0;
    // One byte at a time, so that nothing of the following line is swallowed. The end of the
    // output ends the loop too, with whatever came before it.
    while (! line.endsWithChar ('\n') && process.readProcessOutput (&c, 1) == 1)
        line += c;
    return line;
}

RelayProcess::~RelayProcess()
{
    process.kill();
    process.waitForProcessToFinish (5000);
}

juce::String RelayProcess::url() const
{
    return "ws://127.0.0.1:" + juce::String (port);
}

//==============================================================================
RelayPeer::RelayPeer (const juce::String& url)
{
    socket.onText = [this] (const juce::String& text) { texts.add (juce::JSON::parse (text)); };
    socket.onBinary = [this] (const juce::MemoryBlock& message) { binaries.push_back (message); };
    socket.onLost = [this] (const juce::String& reason) { losses.add (reason); };
    socket.open (url);
}

const juce::var* RelayPeer::waitFor (const std::function<bool (const juce::var&)>& condition, int from)
{
    const juce::var* found = nullptr;
    runUntil ([&]
    {
        // The earliest match wins. The pointer leads into texts, so use it before another text
        // arrives and may move the array.
        for (int i = from; i < texts.size() && found == nullptr; ++i)
            if (condition (texts.getReference (i)))
                found = &texts.getReference (i);
        return found != nullptr;
    });
    return found;
}

const juce::var* RelayPeer::sendAndWait (const juce::String& json, const std::function<bool (const juce::var&)>& answer)
{
    // Counted before sending, so that an older text cannot pass for the answer.
    const auto from = texts.size();
    return socket.sendText (json) ? waitFor (answer, from) : nullptr;
}

Producer::Producer (const juce::String& url, const juce::String& code) : RelayPeer (url)
{
    if (sendAndWait ("{\"role\": \"producer\", \"room\": \"" + code + "\"}",
                     [] (const juce::var& m) { return m.hasProperty ("ok"); }) == nullptr)
        throw std::runtime_error ("the relay did not let the producer in");
}

RelayControl::RelayControl (const juce::String& url) : RelayPeer (url)
{
    if (! command ("{\"control\": \"hello\"}"))
        throw std::runtime_error ("the relay's control channel did not answer");
}

bool RelayControl::command (const juce::String& json)
{
    // A failure counts as an answer too, so a refused command returns without waiting for the time
    // to run out.
    const auto* answer = sendAndWait (json, [] (const juce::var& m) { return m.hasProperty ("done") || m.hasProperty ("failed"); });
    return answer != nullptr && answer->hasProperty ("done");
}

} // namespace ln::test
