// Renders the main view for one named state into a PNG, without the session behind it:
//   view-snapshot <state> <width> <height> <light|dark> <out.png>
// States named "timing-..." show the timing check's sheet over the join page at one of its steps.
#include "ui/ArtistView.h"
#include "ui/LatencySheet.h"
#include "ui/Palette.h"
#include "ui/ViewValues.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <iostream>
#include <cmath>
#include <map>

namespace
{
// Every other page state in this tool starts from this one and then overrides fields, so a change
// here shows up in all the pictures. The delay text goes through the same functions the tests
// check: 614 samples at 48000 Hz is 12.79 ms, shown as "12.8 ms", and timingText adds "checked"
// because no test is running.
ln::ViewState joinPage()
{
    ln::ViewState s;
    s.micName = "Scarlett 2i2 USB";
    s.headphonesName = "Scarlett 2i2 USB";
    s.latencyText = ln::values::latencyText (614, 48000.0);
    s.timingText = ln::values::timingText (s.latencyText, false, true);
    s.version = "0.2.15";
    return s;
}

// The call fields are set by hand to agree with each other: connected room, producer present, not
// muted, so onCall and theyHearYou are both true. A state that changes takeOn, piecesToGo or the
// room has to bring them into line again, by hand or through withCall().
ln::ViewState sessionPage()
{
    auto s = joinPage();
    s.inSession = true;
    s.producerName = "Marisol";
    s.producerPresent = true;
    s.canControlPlayback = true;
    s.bpm = 92.0;
    s.takeNumber = 4;
    s.takesSent = 3;
    s.producerLevel = 0.55f;
    s.myLevel = 0.3f;
    s.voiceLine = ln::values::voiceLine ({ false, false, 0, {}, 0.0, ln::values::voiceConnected, true, false, "Marisol" });
    s.onCall = s.theyHearYou = true;
    s.startPpq = 16.0;
    s.currentPpq = 16.0;
    return s;
}

// A waveform from bar `from` to bar `to` (4/4), shaped like a sung phrase.
ln::PeakMap phrase (double fromPpq, double toPpq, float loudest)
{
    // Both ends are quarter notes, so 16.0 is the start of bar 5 in 4/4. The end tick is left out,
    // and a range that ends at or before its start gives an empty map. The factor stays between
    // 0.35 and 1.0, so a loudest value of 0.6 gives peaks from 0.21 to 0.6. The sines run on the
    // absolute tick, so two takes over the same bars get the same shape there.
    ln::PeakMap peaks;
    for (auto tick = (int) (fromPpq * ln::peakTicksPerQuarter); tick < (int) (toPpq * ln::peakTicksPerQuarter); ++tick)
        peaks[tick] = loudest * (0.35f + 0.65f * (float) std::abs (std::sin (tick * 0.11) * std::sin (tick * 0.017)));
    return peaks;
}

// The 0.6 appears twice on purpose: once as the ceiling for the peaks and once as the entry's own
// last value, so the two agree. The take covers a single unbroken range.
ln::TakeEntry takeEntry (int take, int pass, double fromPpq, double toPpq)
{
    return { take, pass, phrase (fromPpq, toPpq, 0.6f), { { fromPpq, toPpq } }, 0.6f };
}

// Three takes, the second sung twice, over a main mix heard up to the playhead, with the producer's tracks.
ln::ViewState withLanes (ln::ViewState s)
{
    // Call this after playing(), not before it: the mix and track peaks end at the currentPpq the
    // state has at this moment. With playing() first they reach 29.5, and on a plain sessionPage()
    // they stop at 16.0.
    s.songName = "Night Drive";
    s.hasMainMixPeaks = true;
    s.mainMixPeaks = phrase (0.0, s.currentPpq, 0.9f);
    s.takes = { takeEntry (1, 1, 16.0, 48.0), takeEntry (2, 1, 16.0, 40.0), takeEntry (2, 2, 32.0, 48.0),
                takeEntry (3, 1, 24.0, 44.0) };
    s.tracks = { { 1, "Drums", 0xd9643a, false }, { 2, "Bass", 0x3a7bd9, true }, { 3, "Keys", 0x55a868, false } };
    // Bass has a track entry but no peaks, so the picture also covers a lane that has nothing to
    // draw.
    s.trackPeaks = { { "Drums", phrase (0.0, s.currentPpq, 0.8f) }, { "Keys", phrase (8.0, s.currentPpq, 0.5f) } };
    s.muteAllowed = true;
    return s;
}

ln::ViewState playing (ln::ViewState s)
{
    // The playhead at 29.5 lies inside the loop, which runs from 16.0 to 16.0 + 32.0 = 48.0.
    // startPpq keeps the 16.0 from the state passed in.
    s.playing = true;
    s.currentPpq = 29.5;
    s.loopStartPpq = 16.0;
    s.loopLengthPpq = 32.0;
    return s;
}

// The call as the controller derives it for the screens.
ln::ViewState withCall (ln::ViewState s, int room, bool producerInRoom, bool muted)
{
    // takeOn, piecesToGo, cloudSession and producerName are read from the state, so they must be
    // set before this call. Setting them afterwards would leave theyHearYou and voiceLine
    // describing the earlier state.
    s.muted = muted;
    s.onCall = ln::values::onCall (room, producerInRoom);
    s.theyHearYou = ln::values::theyHearYou (room, producerInRoom, s.takeOn, s.piecesToGo, muted);
    s.voiceLine = ln::values::voiceLine (
        { s.cloudSession, s.takeOn, s.piecesToGo, {}, 0.0, room, producerInRoom, muted, s.producerName });
    // sessionPage() starts with a producer level of 0.55, which would show sound from someone who
    // is not in the room.
    if (! producerInRoom)
        s.producerLevel = 0.0f;
    return s;
}

// The account state is whatever the caller passes, so this also serves the page that is in the
// middle of signing in. An empty error text means there is no failure to show.
ln::ViewState signedOut (ln::AccountState accountState, const juce::String& signInError)
{
    auto s = joinPage();
    s.accountState = accountState;
    s.signInError = signInError;
    return s;
}

ln::CloudTake cloudTake (const juce::String& song, const juce::String& songName, int take, int startBar,
                             double seconds, bool local)
{
    // The name doubles as the key that cloudPlaying and downloading refer to. Song "night-drive"
    // with take 2 gives "night-drive-take-2"; an empty song falls back to "take", so take 7
    // becomes "take-take-7".
    const auto name = (song.isEmpty() ? juce::String ("take") : song) + "-take-" + juce::String (take);
    // JUCE counts months from 0, so 11 is December. The take number is added to the minutes, which
    // puts take 2 at 21:42 and keeps later takes of a song later in time. The result is in
    // seconds, not JUCE's milliseconds.
    const auto uploaded = (double) juce::Time (2026, 11, 19, 21, 40 + take).toMilliseconds() / 1000.0;
    return { name, song, songName, "Marisol", take, startBar, seconds, uploaded, local };
}

// The join page signed in with Keepsake, its takes sheet open on two songs and the older takes.
ln::ViewState takesSheet()
{
    // The other takes-sheet states copy this one and strip parts from it, so fields they do not
    // touch keep the values given here.
    auto s = joinPage();
    s.accountState = ln::AccountState::signedInWithKeepsake;
    s.email = "june@example.com";
    // The byte counts need 64 bits, since 50'000'000'000 does not fit in a 32-bit integer. The
    // account is about 2.5 percent full.
    s.cloudUsedBytes = 1'240'000'000;
    s.cloudQuotaBytes = 50'000'000'000;
    s.webHost = "lumenook.example";
    s.cloudListState = 2;
    s.cloudTakes = { cloudTake ("night-drive", "Night Drive", 1, 1, 212.4, true),
                     cloudTake ("sunburn", "Sunburn", 1, 9, 64.0, false),
                     cloudTake ("night-drive", "Night Drive", 2, 17, 187.9, false),
                     cloudTake ("night-drive", "Night Drive", 3, 5, 95.2, false),
                     cloudTake ({}, {}, 7, 1, 30.5, true) };
    // This has to equal a name built by cloudTake() above, here the third entry, whose 187.9
    // seconds leave room for a position of 42.3. The name in downloading refers to the second
    // entry in the same way.
    s.cloudPlaying = "night-drive-take-2";
    s.cloudPlaySeconds = 42.3;
    s.downloading = { "sunburn-take-1" };
    return s;
}

// The map is built before main() runs, but the lambdas are called later, when showState() looks up
// a name, so a state is made only when it is asked for. The map sorts its keys, and usage()
// therefore lists the names in sorted order, not in the order written here.
const std::map<juce::String, std::function<ln::ViewState()>> states {
    { "takes-sheet", [] { return takesSheet(); } },
    { "takes-sheet-loading",
      [] {
          auto s = takesSheet();
          s.cloudListState = 0;
          s.cloudTakes.clear();
          s.downloading.clear();
          return s;
      } },
    { "takes-sheet-empty",
      [] {
          // cloudListState stays at 2 from takesSheet(); that value is what separates a list with
          // no takes from the loading state above, which has 0 and no takes either.
          auto s = takesSheet();
          s.cloudTakes.clear();
          s.downloading.clear();
          return s;
      } },
    { "takes-sheet-failed",
      [] {
          // The five takes stay in the list, so the error is drawn together with rows, with
          // nothing playing or downloading.
          auto s = takesSheet();
          s.cloudPlaying = {};
          s.downloading = {};
          s.cloudError = "Couldn't play that take. Check your internet and try again.";
          return s;
      } },
    { "join", [] { return joinPage(); } },
    { "join-invite",
      [] {
          auto s = joinPage();
          s.inviteFrom = "Marisol Vega";
          s.accountState = ln::AccountState::signedInWithKeepsake;
          s.email = "june@example.com";
          s.plan = "Keepsake";
          s.cloudUsedBytes = 1'240'000'000;
          s.cloudQuotaBytes = 50'000'000'000;
          s.backupTotal = 12;
          s.backupDone = 12;
          return s;
      } },
    { "join-notice",
      [] {
          auto s = joinPage();
          s.notice = "That code isn't open right now. Check it with your producer, or try again in a minute.";
          s.headphonesName = "AirPods Pro";
          // The flag is worked out from the names, so the new headphones name must be set first.
          // "AirPods Pro" matches; the USB interface that joinPage() puts in both names does not.
          s.bluetooth = ln::values::bluetooth (s.headphonesName, s.micName);
          return s;
      } },
    { "join-signing-in", [] { return signedOut (ln::AccountState::signingIn, {}); } },
    { "join-sign-in-failed",
      [] { return signedOut (ln::AccountState::signedOut, "Couldn't reach Lumenook to sign in. Check your internet and try again."); } },
    { "join-signed-in",
      [] {
          auto s = joinPage();
          s.accountState = ln::AccountState::signedInWithoutKeepsake;
          s.email = "june@example.com";
          return s;
      } },
    { "session-idle", [] { return sessionPage(); } },
    { "session-playing", [] { return playing (sessionPage()); } },
    { "session-take",
      [] {
          // theyHearYou is cleared by hand because the producer does not hear the singer during a
          // take. The voice line stays as sessionPage() made it; "voice-mic-off-for-the-take" is
          // the state that derives it again.
          auto s = playing (sessionPage());
          s.takeOn = true;
          s.theyHearYou = false;
          s.recordSeconds = 67.9;
          return s;
      } },
    { "session-weak",
      [] {
          auto s = playing (sessionPage());
          // Level 3 gives a weakness of 2, one below the worst value the tests list.
          s.connectionWeakness = ln::values::connectionWeakness (3);
          s.secondsLate = ln::values::secondsLate (2.0);
          s.piecesToGo = 14;
          s.theyHearYou = false;
          return s;
      } },
    { "session-lanes", [] { return withLanes (playing (sessionPage())); } },
    { "session-listening",
      [] {
          auto s = withLanes (sessionPage());
          // Counted from 0, index 2 is the second pass of take 2, which runs from 32.0 to 48.0, so
          // the listening position 38.0 falls inside it. The session itself is not playing and its
          // playhead stays at 16.0.
          s.listenTakeIndex = 2;
          s.listenPpq = 38.0;
          return s;
      } },
    { "song-sheet-add",
      [] {
          auto s = withLanes (sessionPage());
          s.songSheetMode = ln::SongSheetMode::offeringSongUsedBefore;
          s.songSheetText = "Night Drive";
          return s;
      } },
    { "song-sheet-name",
      [] {
          auto s = sessionPage();
          s.songSheetMode = ln::SongSheetMode::askingForName;
          s.suggestedSongName = "Marisol 21 Dec";
          return s;
      } },
    { "voice-connecting", [] { return withCall (sessionPage(), ln::values::voiceConnecting, false, false); } },
    { "voice-waiting", [] { return withCall (sessionPage(), ln::values::voiceConnected, false, false); } },
    { "voice-on-call",
      [] {
          auto s = withCall (sessionPage(), ln::values::voiceConnected, true, false);
          ln::values::CallNotice notice;
          // A new CallNotice shows its text from the first tick that is on a call, so one tick at
          // time 0.0 is enough. withCall() has to come first, because it sets the onCall passed
          // here.
          s.callNotice = notice.tick (s.onCall, s.producerName, 0.0);
          return s;
      } },
    { "voice-muted", [] { return withCall (sessionPage(), ln::values::voiceConnected, true, true); } },
    { "voice-mic-off-for-the-take",
      [] {
          auto s = playing (sessionPage());
          // Set before withCall(), which then finds a take running: the singer stays on the call
          // but is not heard.
          s.takeOn = true;
          s.recordSeconds = 12.4;
          return withCall (s, ln::values::voiceConnected, true, false);
      } },
    { "voice-sending-the-take",
      [] {
          auto s = sessionPage();
          // With no take running and pieces left, withCall() derives the line that says the take
          // is being sent, and theyHearYou becomes false until the pieces are gone.
          s.piecesToGo = 6;
          return withCall (s, ln::values::voiceConnected, true, false);
      } },
    { "voice-failed", [] { return withCall (sessionPage(), ln::values::voiceFailed, false, false); } },
    { "session-cloud",
      [] {
          auto s = sessionPage();
          s.cloudSession = true;
          // A cloud session has no call, and sessionPage() had switched both flags on. The voice
          // line is rebuilt too, as the earlier one spoke of the call.
          s.onCall = s.theyHearYou = false;
          s.voiceLine = ln::values::voiceLine ({ true, false, 0, {}, 0.0, 0, false, false, "Marisol" });
          return s;
      } },
};

// One moment of the timing check. The counts below follow the two modes: a click run ends at 6 and
// a clap run at 8, so the finished steps carry those numbers.
struct SheetShot
{
    ln::LatencySheet::Step step;
    bool clapMode;
    int clicksHeard;
};

const std::map<juce::String, SheetShot> sheetShots {
    { "timing-intro", { ln::LatencySheet::intro, false, 0 } },
    { "timing-intro-clap", { ln::LatencySheet::intro, true, 0 } },
    { "timing-listening", { ln::LatencySheet::listening, false, 1 } },
    { "timing-listening-3-of-6", { ln::LatencySheet::listening, false, 3 } },
    { "timing-listening-clap", { ln::LatencySheet::listening, true, 2 } },
    { "timing-listening-clap-5-of-8", { ln::LatencySheet::listening, true, 5 } },
    { "timing-all-set", { ln::LatencySheet::allSet, false, 6 } },
    { "timing-all-set-clap", { ln::LatencySheet::allSet, true, 8 } },
    { "timing-didnt-catch-that", { ln::LatencySheet::didntCatchThat, false, 6 } },
    { "timing-didnt-catch-that-clap", { ln::LatencySheet::didntCatchThat, true, 8 } },
};

// Looks at the view's direct children only and returns the first sheet, or null when none is open.
// The pointer is just borrowed; the caller must not delete it.
ln::LatencySheet* sheetOf (ln::ArtistView& view)
{
    for (auto* child : view.getChildren())
        if (auto* sheet = dynamic_cast<ln::LatencySheet*> (child))
            return sheet;
    return nullptr;
}

// Opens the sheet as its button does, then puts it at the shot's step with the state it would have there.
bool showSheet (ln::ArtistView& view, const SheetShot& shot)
{
    auto s = joinPage();
    // Only the listening step counts as running, and the timing text follows from that:
    // "testing..." there and "checked" at the other steps. update() hands this to the view before
    // the sheet opens over it.
    s.timingRunning = shot.step == ln::LatencySheet::listening;
    s.timingClicksHeard = shot.clicksHeard;
    s.timingText = ln::values::timingText (s.latencyText, s.timingRunning, true);
    view.update (s);
    view.openLatencySheet();
    auto* sheet = sheetOf (view);
    if (sheet != nullptr)
        sheet->show (shot.step, shot.clapMode);
    // False makes run() print the usage text and return 2, the same as for an unknown state name.
    return sheet != nullptr;
}

bool showState (ln::ArtistView& view, const juce::String& name)
{
    // Sheet shots are looked up first, so a name put in both maps would show the sheet and hide
    // the page state.
    if (const auto shot = sheetShots.find (name); shot != sheetShots.end())
        return showSheet (view, shot->second);
    const auto found = states.find (name);
    if (found == states.end())
        return false;
    view.update (found->second());
    // Any state whose name starts this way gets the takes sheet opened, so a new one needs only
    // the prefix. The sheet opens after update(), when the view already holds the takes.
    if (name.startsWith ("takes-sheet"))
        view.showTakesSheet (true);
    return true;
}

int usage()
{
    std::cerr << "usage: view-snapshot <state> <width> <height> <light|dark> <out.png>\n  states:";
    for (const auto& [name, make] : states)
        std::cerr << " " << name;
    for (const auto& [name, shot] : sheetShots)
        std::cerr << " " << name;
    std::cerr << "\n";
    // 2 stands for wrong arguments; run() returns 1 when the picture cannot be written, so a
    // script can tell them apart.
    return 2;
}

int run (const juce::StringArray& args)
{
    if (args.size() != 5)
        return usage();
    // The palette is chosen before the view is built, so its constructor already sees the right
    // colours. Any word other than exactly "dark" gives the light one.
    ln::paper::setDark (args[3] == "dark");
    ln::ArtistView view;
    view.setSize (args[1].getIntValue(), args[2].getIntValue());
    view.paletteChanged();
    if (! showState (view, args[0]))
        return usage();

    // At scale 1.0 the picture has one pixel per unit, so it is exactly as wide and high as the
    // arguments ask.
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (args[4]));
    // A JUCE FileOutputStream appends to a file that exists. Without the delete, a second run
    // would write its PNG behind the old one, and readers would still show the old picture.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE must be started before a component is made and stay up until the last one is gone. The
    // view lives inside run(), so it is destroyed before this object is.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    return run (args);
}
