/*
 * Checks playback of a finished take over the running engine: how it mixes with the beat, how its
 * reported position follows its tempo map, and when it clicks. A listen is built by hand, given to
 * the engine and advanced by running callbacks. The position is readable as soon as the listen is
 * set, and -1 means that none is playing.
 */
#include "tests/engine/EngineRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace ln::test
{
namespace
{

// Never zero, so a listen that fails to sound can't pass for a silent one.
float listenSampleAt (int index) { return (float) (index % 50 + 1) / 1024.0f; }

// Two sections: a bar at 120 bpm, then one at 60 bpm in 3/4, as a pass across a tempo change.
std::unique_ptr<Engine::Listen> twoSectionListen (int firstLength, int secondLength, bool clicks)
{
    auto listen = std::make_unique<Engine::Listen>();
    listen->audio.setSize (1, firstLength + secondLength);
    for (int i = 0; i < listen->length(); ++i)
        listen->audio.setSample (0, i, listenSampleAt (i));
    // The second section starts at ppq 12 whatever the first one's length. With short sections the
    // position therefore jumps at the boundary, which shows that it is read from the map and not
    // just counted on.
    listen->tempoMap = { { 0, 8.0, 120.0 / (48000.0 * 60.0), 4, 4 },
                         { firstLength, 12.0, 60.0 / (48000.0 * 60.0), 3, 4 } };
    listen->clicks = clicks;
    return listen;
}

class Listening : public EngineRig
{
protected:
    Listening() { engine.metronomeOn = false; }
};

TEST_F (Listening, PlaysOverTheBeatAtTheOutputGainAndFollowsItsTempoMap)
{
    engine.outputGain = 0.5f;
    pushBeat (0, samplesPerQuarter);
    engine.setListen (twoSectionListen (960, 480, false));
    EXPECT_EQ (engine.listenPpq.load(), 8.0);

    run (480);
    // The gain applies to the sum of beat and listen, not to the beat alone.
    for (int i = 0; i < 480; i += 37)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_FLOAT_EQ (out (channel, i), (beatSampleAt (i, channel) + listenSampleAt (i)) * 0.5f) << i;
    EXPECT_DOUBLE_EQ (engine.listenPpq.load(), 8.0 + 480 * 120.0 / (48000.0 * 60.0));

    run (480);
    run (480);
    // After 1440 samples the first section's 960 are over and 480 of the second have played: 480
    // at 60 bpm are 0.01 quarters, so 12.01.
    EXPECT_DOUBLE_EQ (engine.listenPpq.load(), 12.0 + 480 * 60.0 / (48000.0 * 60.0)) << "the second section's tempo";

    run (480);
    // The listen's last sample was used up exactly at the end of the previous block, and the end
    // is reported by the block after it.
    EXPECT_EQ (engine.listenPpq.load(), -1.0) << "ended";
    EXPECT_FLOAT_EQ (out (0, 10), beatSampleAt (1440 + 10, 0) * 0.5f) << "silent once it ended";
}

TEST_F (Listening, ClicksAlongOnlyWhenItCarriesTempoAndTheMetronomeIsOn)
{
    struct Case
    {
        bool clicks, metronome, heard;
    };
    for (const auto c : { Case { false, true, false }, Case { true, false, false }, Case { true, true, true } })
    {
        engine.metronomeOn = c.metronome;
        auto listen = twoSectionListen (48000, 0, c.clicks);
        // With silent audio and no beat pushed, anything heard is the click. The section starts at
        // ppq 8, a bar line, so a click falls in the first block.
        listen->audio.clear();
        engine.setListen (std::move (listen));
        run (480);
        EXPECT_EQ (output.getMagnitude (0, 480) > 0.0f, c.heard) << c.clicks << c.metronome;
    }
}

// Muting pauses the listen instead of letting it run on unheard, so the position still reads 8
// after a block. Setting null clears it, and the position goes to -1 without waiting for a
// callback.
TEST_F (Listening, MutedMixHearsNothingAndNothingStaysNothing)
{
    engine.mixMuted = true;
    engine.setListen (twoSectionListen (960, 0, false));
    run (480);
    EXPECT_EQ (output.getMagnitude (0, 480), 0.0f);
    EXPECT_EQ (engine.listenPpq.load(), 8.0) << "a muted mix holds the listen where it is";

    engine.mixMuted = false;
    engine.setListen (nullptr);
    EXPECT_EQ (engine.listenPpq.load(), -1.0);
    run (480);
    EXPECT_EQ (output.getMagnitude (0, 480), 0.0f);
}

} // namespace
} // namespace ln::test
