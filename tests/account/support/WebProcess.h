#pragma once

#include "tests/support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <thread>

namespace ln::test
{

// A data folder for lumenook-web in the temporary folder, removed with the object.
class WebDataFolder
{
    const lntest::TempFolder temp { "web" };

public:
    WebDataFolder();

    const juce::File folder { temp.path() };

    void writeConfig (const juce::var& webJson) const;
    void addBeat (const juce::String& name, const juce::MemoryBlock& bytes) const;
};

// The devstack web service, started on a free port of 127.0.0.1 and ended with the test. It keeps
// what the service prints after its first line.
class WebProcess
{
public:
    explicit WebProcess (const juce::File& dataFolder);
    ~WebProcess();

    int port() const { return listeningPort; }
    juce::String url (const juce::String& pathAndQuery) const;

    // The printed lines, once they hold this one or a few seconds passed.
    std::string logHolding (const std::string& line) const;

private:
    juce::ChildProcess process;
    int listeningPort = 0;
    std::thread reader;
    mutable std::mutex lock;
    std::string printed;
};

// A JSON object with these properties, for writing web.json.
juce::var jsonObject (std::initializer_list<std::pair<const char*, juce::var>> properties);

// Lowercase hexadecimal SHA-256, as web.json stores the accepted token.
std::string sha256Hex (const std::string& text);

} // namespace ln::test
