#pragma once

// The states the main view switches on, named; the controller sets the first two in the ViewState.
namespace ln
{
enum class AccountState
{
    signedOut,
    signingIn,
    signedInWithoutKeepsake,
    signedInWithKeepsake
};

// What the song sheet asks.
enum class SongSheetMode
{
    closed,
    offeringSongUsedBefore,
    askingForName
};

namespace paper
{
    // How a button is drawn, kept as an integer in its "paperVariant" property; a button without one is plain.
    enum class ButtonVariant
    {
        plain,      // outline only
        solid,      // ink fill, paper text
        accent,     // signal fill
        black,      // pitch fill, signal text
        onDark,     // paper outline and text, for ink backgrounds
        toggle,     // mono caption, filled while toggled on
        link,       // upper-case underlined text, no box
        onAccent    // pitch outline and text, for signal backgrounds
    };
} // namespace paper
} // namespace ln
