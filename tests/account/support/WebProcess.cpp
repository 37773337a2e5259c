/*
 * Runs the service as a child process and makes its address and its output available to tests. The
 * constructor reads the first line itself to learn the port, and only then starts the thread that
 * collects the rest, so the two never read the pipe at once. That thread and the waiting tests
 * share the collected text under a mutex.
 */
#include "tests/account/support/WebProcess.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ln::test
{

WebDataFolder::WebDataFolder()
{
    folder.getChildFile ("beats").createDirectory();
}

void WebDataFolder::writeConfig (const juce::var& webJson) const
{
    folder.getChildFile ("web.json").replaceWithText (juce::JSON::toString (webJson));
}

void WebDataFolder::addBeat (const juce::String& name, const juce::MemoryBlock& bytes) const
{
    const auto file = folder.getChildFile ("beats").getChildFile (name);
    // A name may hold a folder, as "loops/plain.wav" does, and that folder has to exist before the
    // write.
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

//==============================================================================
WebProcess::WebProcess (const juce::File& dataFolder)
{
    const juce::StringArray command { LUMENOOK_WEB_PROGRAM, "--port", "0", "--data", dataFolder.getFullPathName() };
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        throw std::runtime_error ("lumenook-web did not start");

    // The first line once it listens: "listening on 127.0.0.1:PORT".
    juce::String line;
    char c = 0;
    // Also ends when the output does, so a service that quits early leaves a short line that fails
    // the check below.
    while (! line.endsWithChar ('\n') && process.readProcessOutput (&c, 1) == 1)
        line += c;
    listeningPort = line.fromLastOccurrenceOf (":", false, false).trim().getIntValue();
    if (! line.startsWith ("listening on 127.0.0.1:") || listeningPort <= 0)
        throw std::runtime_error ("lumenook-web said: " + line.toStdString());

    reader = std::thread ([this]
    {
        // One byte at a time: a longer read waits until it is filled.
        for (char c = 0; process.readProcessOutput (&c, 1) == 1;)
        {
            const std::lock_guard<std::mutex> guard (lock);
            printed += c;
        }
    });
}

WebProcess::~WebProcess()
{
    // Killing first ends the output, which ends the reader's loop. Joining before that would wait
    // for as long as the service runs.
    process.kill();
    reader.join();
    process.waitForProcessToFinish (5000);
}

juce::String WebProcess::url (const juce::String& pathAndQuery) const
{
    return "http://127.0.0.1:" + juce::String (listeningPort) + pathAndQuery;
}

std::string WebProcess::logHolding (const std::string& line) const
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            // The added line break keeps a half-printed line from matching. After the time limit
            // the text is returned without the line, so callers have to look for it themselves.
            if (printed.find (line + "\n") != std::string::npos || juce::Time::getMillisecondCounter() >= end)
                return printed;
        }
        // Sleeps with the lock released, so the reader can add to the text meanwhile.
        juce::Thread::sleep (10);
    }
}

std::string sha256Hex (const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest (text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    // Group size 0 leaves out the spaces between bytes: 32 bytes become 64 digits.
    return juce::String::toHexString (digest, (int) length, 0).toStdString();
}

juce::var jsonObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* made = new juce::DynamicObject();
    // The var shares ownership of the object from here on, so the raw pointer stays valid while
    // the properties are set. A repeated name keeps its last value.
    const juce::var result (made);
    for (const auto& [key, value] : properties)
        made->setProperty (key, value);
    return result;
}

} // namespace ln::test
