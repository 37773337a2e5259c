#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// Where the main view puts things, its controls and what it draws, as plain arithmetic on the window size and a
// few measured widths. Nothing else in the view knows a position.
namespace ln::layout
{
constexpr int headerHeight = 46;

juce::Rectangle<float> wordmarkArea();
bool onWordmark (juce::Point<int>);   // where the tooltip names the program
juce::Rectangle<int> headerRule (int width);

// The header title beside the wordmark and the call pill after it. A title of width -14 is left out, which
// moves the pill left into the gap.
struct Header
{
    float titleX = 0.0f, titleWidth = -14.0f;
    float pillX = 0.0f, pillWidth = 0.0f;

    bool titleShown() const { return titleWidth >= 0.0f; }
    juce::Rectangle<float> title() const { return { titleX, 0.0f, titleWidth, (float) headerHeight }; }
    juce::Rectangle<float> pill() const { return { pillX, 12.0f, pillWidth, 22.0f }; }
    juce::Rectangle<float> pillOutline() const { return pill().reduced (0.5f); }
    juce::Rectangle<float> pillDot() const { return { pillX + 11.0f, 19.5f, 7.0f, 7.0f }; }
    juce::Rectangle<float> pillText() const { return pill().withTrimmedLeft (25.0f); }
};

Header header (float wordmarkEnd, float titleLimit, float titleTextWidth, float artistTextWidth, int pillTextWidth);

// The title gives way to what else the header shows: the connection line in a session, else a fixed room.
float titleLimit (int width, bool inSession, float wordmarkEnd, float connectionLineWidth);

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

// One row of the "Before you join" list: its label, its value and the rule under it.
struct JoinRow
{
    juce::Rectangle<int> label, value, rule;
};

struct JoinDrawing
{
    juce::Rectangle<int> headerStatus, divider, footerRule, footer, version;
    float headingSize = 34.0f;   // the script heading grows with the page's scale
    juce::Rectangle<int> heading, nameCaption, codeCaption, beforeYouJoinCaption;
    juce::Rectangle<int> inviteCard, inviteStripe, inviteCaption, inviteName;
    juce::Rectangle<int> noticeBar, notice;
    std::array<JoinRow, 4> rows;   // mic, headphones, timing, takes sent
    juce::Rectangle<int> headphoneWarning, accountRule, accountCaption, accountLine;
};

JoinDrawing joinDrawing (int width, int height);

// The session page is laid out for 784 px; its right-hand controls drift right on wider windows.
int widened (int width);

struct SessionBounds
{
    juce::Rectangle<int> leave, record, mute, headphoneSlider, muteAll, metronome, metronomeSlider, countIn, play,
        songView, sessionAudio, sessionTiming;
};

SessionBounds sessionBounds (int width, int height);

struct SessionDrawing
{
    juce::Rectangle<int> headerStatus, band, bandFirstLine, bandSecondLine;
    std::array<juce::Rectangle<int>, 4> rules;   // under the band, the control row, the transport row; over the footer
    juce::Rectangle<int> headphonesCaption, metronomeSeparator, metronomeCaption, countInCaption;
    juce::Rectangle<int> transportLine, metre, bpmCaption, tempo;
    juce::Rectangle<int> footer, footerBar;
};

SessionDrawing sessionDrawing (int width, int height);

// A voice meter in the idle band: its level track and its name to the left of it.
struct VoiceMeter
{
    juce::Rectangle<int> track, label;
};

// The meters from right to left, starting beside the leftmost band button; each is as wide as its label.
std::vector<VoiceMeter> voiceMeters (int buttonX, const std::vector<int>& labelWidths);

// A band line cut short so it ends clear of the meters.
juce::Rectangle<int> clearOf (juce::Rectangle<int> bandLine, const std::vector<VoiceMeter>&);
} // namespace ln::layout
