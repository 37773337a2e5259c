#pragma once

#include "tests/support/TempFolder.h"

#include <juce_core/juce_core.h>

namespace ln::test
{

// The devstack producer program, joined to a room of the relay before the constructor returns,
// with its own folder for takes and its message log; ended and cleaned up with the test.
class ProducerProcess
{
public:
    ProducerProcess (const juce::String& relayUrl, const juce::String& code, const juce::StringArray& options = {});
    ~ProducerProcess();

    juce::File takeFile (int take) const;
    juce::Array<juce::var> logEntries() const;   // one parsed object per line written so far

private:
    lntest::TempFolder folder { "producer" };
    juce::ChildProcess process;
};

} // namespace ln::test
