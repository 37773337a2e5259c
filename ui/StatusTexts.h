#pragma once

#include "ui/ViewState.h"

namespace ln::status
{
// A sentence that may be a warning, which the view draws in the signal colour or marks with a bar.
struct Line
{
    juce::String text;
    bool warning = false;
};

struct BandLines
{
    juce::String first, second;
    bool secondInMono = false;   // the running take clock
};

// The 1-based bar containing `ppq`; a hair of tolerance keeps 15.9999995 in bar 5 of a 4/4 song.
int barAt (double ppq, int numerator, int denominator);

juce::String twoDigits (int value);
juce::String oneDecimal (double value);
juce::String gigabytes (juce::int64 bytes);
juce::String countOf (int count, const juce::String& singular);   // "1 take", "2 takes"
juce::String destination (const juce::String& producerName);

// The computer the takes are kept on, as the texts name it: "this Mac", on Linux "this computer".
juce::String thisComputer();
juce::String joinFooter();

juce::String headerTitle (const ViewState&);
juce::String callPill (const ViewState&);
juce::String connectionLine (const ViewState&);
juce::String joinHeader (const ViewState&);
Line headphoneWarning (const ViewState&);
Line accountLine (const ViewState&);
juce::String accountCaption (const ViewState&);
BandLines bandLines (const ViewState&);
juce::String transportLine (const ViewState&);
Line footer (const ViewState&);
juce::String producerMeterLabel (const juce::String& producerName);
} // namespace ln::status
