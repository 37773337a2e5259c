#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace devstack
{

using Fields = std::initializer_list<std::pair<const char*, juce::var>>;

// A JSON object from key and value pairs, in the order given.
juce::var makeObject (Fields fields);

// One JSON object per line for every message received: {"t_ms": ..., "tag": ..., fields...},
// t_ms counted from the log's creation. Each line is flushed at once, so readers see it at once.
class MessageLog
{
public:
    explicit MessageLog (const juce::File& file);   // no file: nothing is written

    void add (const juce::String& tag, const juce::var& fields);

    // The clock of the "t_ms" field: milliseconds since the log started.
    double elapsedMs() const { return juce::Time::getMillisecondCounterHiRes() - startMs; }

private:
    std::unique_ptr<juce::FileOutputStream> out;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
};

// The four letters of a message's tag as they read big-endian, or its bytes in hex when they are
// not letters, so that nothing unprintable reaches the log.
juce::String tagText (const void* data, size_t size);

} // namespace devstack
