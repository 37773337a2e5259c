/*
 * Tests the card that asks whether to add to a known song and what to call a new one. The fixture
 * owns a state and a sheet; ask() sets the mode and updates the sheet, and the two callbacks store
 * the answers. Answers arrive through the message loop, so a test clicks, runs the loop until an
 * answer is stored, and only then reads it.
 */
#include "tests/support/MessageLoop.h"
#include "ui/SongSheet.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using ln::SongSheetMode;
using ln::ViewState;

class SongSheetFixture : public testing::Test
{
protected:
    SongSheetFixture()
    {
        // Puts the centre at 392, 280; the expected positions below are written as offsets from
        // it.
        sheet.setSize (784, 560);
        sheet.onSongChoice = [this] (bool addToIt) { choice = addToIt; };
        sheet.onNameSong = [this] (const juce::String& name) { named = name; };
        state.inSession = true;
        state.songSheetText = "Night Drive";
        state.suggestedSongName = "Summer Demo";
    }

    void ask (SongSheetMode mode)
    {
        state.songSheetMode = mode;
        sheet.update (state);
    }

    ViewState state;
    ln::SongSheet sheet;
    // Empty until an answer comes, which tells "no answer yet" apart from a false choice or an
    // empty name.
    std::optional<bool> choice;
    std::optional<juce::String> named;
};

TEST_F (SongSheetFixture, FromAddingToNamingTheCardGrowsUpwardAndOffersTheSuggestedName)
{
    ask (SongSheetMode::offeringSongUsedBefore);
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.primaryButton.getButtonText(), "Yes, add to it");
    EXPECT_EQ (sheet.secondaryButton.getButtonText(), "New song");
    EXPECT_FALSE (sheet.nameEditor.isVisible());
    EXPECT_EQ (sheet.title(), "Add to Night Drive?");
    // Left edge 392 + 104 = 496 and top 280 + 60 = 340. The second button starts 124 px further
    // left, at 372.
    EXPECT_EQ (sheet.primaryButton.getBounds(), juce::Rectangle<int> (392 + 104, 280 + 60, 132, 36));
    EXPECT_EQ (sheet.secondaryButton.getX(), 392 + 104 - 124);

    ask (SongSheetMode::askingForName);
    EXPECT_EQ (sheet.primaryButton.getButtonText(), "Save song");
    EXPECT_EQ (sheet.secondaryButton.getButtonText(), "Skip");
    EXPECT_TRUE (sheet.nameEditor.isVisible());
    EXPECT_EQ (sheet.nameEditor.getText(), "Summer Demo");
    EXPECT_EQ (sheet.primaryButton.getY(), 280 + 88) << "56 px taller, 28 of them upward";
    // The field is 456 px wide, twice 228, so it is centred on x 392.
    EXPECT_EQ (sheet.nameEditor.getBounds(), juce::Rectangle<int> (392 - 228, 280 - 148 + 150, 456, 38));

    state.inSession = false;
    sheet.update (state);
    EXPECT_FALSE (sheet.isVisible()) << "leaving the session hides it";
}

TEST_F (SongSheetFixture, AnswersComeAfterTheClickAndASkipOrAnEmptyNameIsEmpty)
{
    ask (SongSheetMode::offeringSongUsedBefore);
    // triggerClick() posts the click instead of running it at once, so the loop has to turn before
    // there is a choice.
    sheet.secondaryButton.triggerClick();
    ASSERT_TRUE (lntest::runUntil ([this] { return choice.has_value(); }));
    EXPECT_FALSE (*choice);

    ask (SongSheetMode::askingForName);
    sheet.nameEditor.setText ({});
    sheet.primaryButton.triggerClick();
    ASSERT_TRUE (lntest::runUntil ([this] { return named.has_value(); }));
    EXPECT_TRUE (named->isEmpty());

    // Without the reset, the answer from the click before would end the next wait at once.
    named.reset();
    sheet.nameEditor.setText ("Typed");
    sheet.secondaryButton.triggerClick();
    ASSERT_TRUE (lntest::runUntil ([this] { return named.has_value(); }));
    EXPECT_TRUE (named->isEmpty()) << "Skip names nothing";
}

TEST_F (SongSheetFixture, ANameStopsAtSixtyCharactersAndTheWordFollowsTheSession)
{
    ask (SongSheetMode::askingForName);
    // Clears the suggested name first, so the text counted is just what gets typed: 70 letters go
    // in, 60 stay.
    sheet.nameEditor.setText ({});
    sheet.nameEditor.insertTextAtCaret (juce::String::repeatedString ("a", 70));
    EXPECT_EQ (sheet.nameEditor.getText().length(), 60);

    EXPECT_TRUE (sheet.body().contains ("record to this project"));
    state.cloudSession = true;
    sheet.update (state);
    EXPECT_TRUE (sheet.body().contains ("record to this beat"));
}

TEST_F (SongSheetFixture, AnAnswerToASheetThatIsGoneIsDropped)
{
    bool answered = false;
    {
        // A sheet of its own, destroyed at the end of this block while its answer is still to
        // come.
        ln::SongSheet gone;
        gone.onSongChoice = [&answered] (bool) { answered = true; };
        gone.update (state);
        state.songSheetMode = SongSheetMode::offeringSongUsedBefore;
        gone.update (state);
        gone.primaryButton.onClick();   // the click itself, handled before the sheet goes
    }
    // Gives a late answer 200 ms to show up. The flag is declared outside the block, so it is
    // still there to be set.
    lntest::runFor (200);
    EXPECT_FALSE (answered);
}
} // namespace
