#pragma once

#include "ui/StatusTexts.h"
#include "ui/ViewState.h"

#include <vector>

// What the cloud takes sheet says, apart from how it is drawn.
namespace ln::cloudtakes
{
// The listed takes neither on this computer nor on their way to it.
juce::StringArray notYetDownloaded (const ViewState&);

juce::String caption (const ViewState&);
status::Line message (const ViewState&);
juce::String footer (const ViewState&);
juce::String manageLabel (const juce::String& webHost);

juce::String clock (double seconds);   // "3:07"
juce::String detail (const CloudTake&, const ViewState&);
juce::String uploadDate (double secondsSince1970);
juce::String deleteQuestion (const CloudTake&);
} // namespace ln::cloudtakes
