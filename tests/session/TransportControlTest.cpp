/*
 * Checks where a play request starts and how long a request counts as waiting for the producer. A
 * request works out what to ask for; sent then marks it as pending until a matching transport
 * report, the deadline, a newly chosen bar or a new session clears it. Times are passed in as
 * numbers, so no test has to wait.
 */
#include "session/TransportControl.h"

#include <gtest/gtest.h>

namespace
{
constexpr double bar = 4.0;   // quarter notes in a 4/4 bar

TEST (TransportControl, aPlayAfterAPauseResumesAndAChosenBarStartsAfresh)
{
    ln::TransportControl transport;
    transport.chooseStartBar (9);
    auto play = transport.request (true, bar);
    EXPECT_TRUE (play.play);
    EXPECT_FALSE (play.resume);
    // Eight bars lie before bar 9: (9 - 1) * 4 = 32 quarter notes.
    EXPECT_EQ (play.startPpq, 32.0);
    transport.sent (true, 0.0, 0.25);

    EXPECT_FALSE (transport.request (false, bar).resume);   // a stop never resumes
    transport.sent (false, 100.0, 0.25);
    play = transport.request (true, bar);
    EXPECT_TRUE (play.resume);
    EXPECT_EQ (play.startPpq, 32.0);

    transport.chooseStartBar (0);   // below 2 is the first bar
    EXPECT_EQ (transport.startBar(), 1);
    // Choosing a bar cancels the resume left by the stop above, even when the number had to be
    // corrected.
    EXPECT_FALSE (transport.request (true, bar).resume);
}

TEST (TransportControl, aRequestWaitsForTheProducersTransportOrItsDeadline)
{
    ln::TransportControl transport;
    transport.sent (true, 1000.0, 0.25);   // deadline 1000 + 270 + 6000
    EXPECT_TRUE (transport.isPending());
    EXPECT_TRUE (transport.requestedPlaying());

    transport.producerTransport (false);   // not what was asked
    transport.tick (7269.0);
    EXPECT_TRUE (transport.isPending());
    // The deadline itself counts as passed: 7269 still waits, 7270 doesn't.
    transport.tick (7270.0);
    EXPECT_FALSE (transport.isPending());

    transport.sent (false, 0.0, 0.25);
    transport.producerTransport (false);
    EXPECT_FALSE (transport.isPending());
    EXPECT_FALSE (transport.requestedPlaying());
}

TEST (TransportControl, choosingABarClearsWhatWaitsAndANewSessionForgetsAll)
{
    ln::TransportControl transport;
    transport.chooseStartBar (5);
    transport.sent (false, 0.0, 0.25);
    transport.chooseStartBar (6);
    EXPECT_FALSE (transport.isPending());

    transport.sent (false, 0.0, 0.25);
    transport.newSession();
    EXPECT_FALSE (transport.isPending() || transport.resumes());
    EXPECT_EQ (transport.startBar(), 1);
}
} // namespace
