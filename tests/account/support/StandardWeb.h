#pragma once

#include "tests/account/support/WebProcess.h"

namespace ln::test
{

// The token the standard service accepts; only its hash is written to web.json.
inline const juce::String testToken = "artist-token-for-tests";
inline const juce::String withToken = "Authorization: Bearer " + testToken;
inline const juce::String producerMo = juce::String::fromUTF8 ("Mo D\xc3\xad" "az");

// lumenook-web with two stored-beat booths and three invites (two of them from one producer):
//  CLDB2345: "night drive.lnm1", kind "lnm1", 92.5 bpm in 7/8, by "Mo Díaz", project "p-17", song "Night Drive"
//  WAVE2345: "loops/plain.wav", kind "audio", 120 bpm in 4/4, by "Ana", no project or song, name "plain loop"
//  invites 7 (Mo Díaz, CLDB2345), 8 (Ana, WAVE2345), 9 (Mo Díaz, MOMO2345)
struct StandardWeb
{
    StandardWeb();

    WebDataFolder data;
    const juce::MemoryBlock storedBeat, wavBeat;
    WebProcess web;
};

} // namespace ln::test
