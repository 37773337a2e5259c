#pragma once

#include <cstdint>

namespace devstack
{

// What a producer sends in a real session, for measuring the call's echo canceller: a speaking voice
// (syllables on a moving pitch with harmonics up to 3.5 kHz and breath, and pauses) and a band
// playing (chords, a bass and a hi-hat at 120 bpm). Both broadband, unlike the test tones, whose
// steady lines an echo canceller can't tell from the room's own hum. 48 kHz, sample by sample from
// the start; they repeat every 30 s and every 8 s.
float speechAt (std::int64_t sample);
float bandAt (std::int64_t sample);

} // namespace devstack
