#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the main view puts things, as plain arithmetic on the window size and a few measured widths.
namespace ln::layout
{
// The join page's two columns and its vertical scale; the design is drawn for 784 x 560.
struct JoinColumns
{
    int leftX = 0, leftW = 0, rightX = 0, rightW = 0, splitX = 0, top = 0;
    float scale = 1.0f;

    // A design height `a` scaled, less an unscaled offset `b`, from the top of the scaled block.
    int y (float a, float b = 0.0f) const { return top + juce::roundToInt (a * scale - b); }
};

JoinColumns joinColumns (int width, int height);

// Widths measured in the fonts of the join page's controls, and the two width classes of the texts that
// may wrap: each moves the control under it down when its text takes a second line.
struct JoinWidths
{
    int warningClass = 276;   // 294 when the headphone warning wraps
    int accountClass = 428;   // 446 when the account line wraps
    int quality = 0, notNow = 0, stopInvites = 0, account = 0;
};

struct JoinBounds
{
    juce::Rectangle<int> name, code, join, checkTiming, audio, quality, inviteJoin, notNow, stopInvites, account,
        signOut;
};

JoinBounds joinBounds (const JoinColumns&, const JoinWidths&);

// The session page is laid out for 784 px; its right-hand controls drift right on wider windows.
int widened (int width);

struct SessionBounds
{
    juce::Rectangle<int> leave, record, mute, headphoneSlider, muteAll, metronome, metronomeSlider, countIn, play,
        songView, sessionAudio, sessionTiming;
};

SessionBounds sessionBounds (int width, int height);

// The header title beside the wordmark and the call pill after it. A title of width -14 is left out, which
// moves the pill left into the gap.
struct Header
{
    float titleWidth = -14.0f;
    float pillX = 0.0f, pillWidth = 0.0f;

    bool titleShown() const { return titleWidth >= 0.0f; }
};

Header header (float wordmarkEnd, float titleLimit, float titleTextWidth, float artistTextWidth, int pillTextWidth);
} // namespace ln::layout
