#include "app/ArtistApp.h"
#include "app/CommandLine.h"

#include <algorithm>
#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (ArtistApp)

// The questions a command line can ask are answered before JUCE starts, so that answering
// them needs no display and touches no audio device.
int main (int argc, char* argv[])
{
    if (const auto answer = ln::answerCommandLine ({ argv + std::min (argc, 1), argv + argc }))
    {
        std::cout << *answer << std::flush;
        return 0;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
