#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// One JUCE runtime for the whole run: the web socket posts to the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
