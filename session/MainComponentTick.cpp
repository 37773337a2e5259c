// The controller's tick and the view state it builds at its end.

#include "session/MainComponent.h"

#include "relay/BinaryMessages.h"
#include "session/SessionCode.h"

namespace
{
// At 20 ticks a second these three are 5 seconds, 30 seconds and 2 seconds.
constexpr int inviteTicks = 100;
constexpr int accountRefreshTicks = 600;
constexpr int boothRetryTicks = 40;

// A running millisecond counter, not the time of day, so use it for differences and deadlines
// only.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

// Runs on the message thread, where juce::Timer makes its calls, so a slow step here holds up the
// interface. The time is read once and handed to the timed steps, which therefore agree on it
// within a tick.
void MainComponent::timerCallback()
{
    ++ticks;
    const auto now = nowMs();
    saveFinishedTimingCheck();
    feedLatency();
    rejoinIfDown();
    producer.sendHelloIfAsked (sessionCode);
    if (mode == ln::SessionMode::live && producer.welcomed)
        established = true;
    refreshAccountWhenDue();
    backup.tick (ticks, backupBlocked());
    pollInvites();
    cloudTakes.tick();
    takes.drain();
    if (takes.finishIfEnding())
    {
        boothTakes.sendSoon();
        backup.takeSaved (backupBlocked());
    }
    // Placed after the finishing step, so a take that ends in this tick need not delay the choice
    // by another. The exchange empties the member before the call, so a choice runs once, and one
    // that stores a new deferred choice does not have it wiped afterwards.
    if (! takes.isRecording() && ! takes.isEnding() && deferredSongChoice)
        std::exchange (deferredSongChoice, nullptr)();
    decideSongWhenDue (now);
    setBeatCushion();
    drawMainMixPeaks();
    sendPieces();
    voice.tick (engine.recording, engine.micMutedForTake);
    // In a cloud session the beat is stored, so the tick has to feed it in.
    if (mode == ln::SessionMode::cloud)
        beat.feedStored (now);
    if (ticks % boothRetryTicks == 0)
        boothTakes.sendBoothTakes (settings.webBase());
    reportBeatCondition (now);
    stats.tick (producer.welcomed);
    adaptBeatQuality();
    transport.tick (now);
    // Comes last so that the view shows what the steps above have just changed.
    pushViewState (now);
}

// Turns a finished timing take into a notice and, on success, a stored latency. A failed check
// leaves the earlier stored value untouched. It runs just before feedLatency, so a new value can
// reach the engine in the same tick.
void MainComponent::saveFinishedTimingCheck()
{
    auto& check = engine.timingCheck;
    if (! check.takeFinished())
        return;
    const auto outcome = ln::timingOutcome (check.analyse(), check.isClapMode(), engine.deviceRate);
    timingNotice = outcome.notice;
    timingFailed = ! outcome.latencySamples.has_value();
    if (outcome.latencySamples)
        settings.setLatency (audioDevices.deviceIdentity(), *outcome.latencySamples);
}

void MainComponent::feedLatency()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // The latency stays fixed during a timing check, so the measurement is not disturbed by a
    // change halfway through.
    if (device == nullptr || engine.timingCheck.isActive())
        return;
    // A measured value wins. Otherwise the device's own figures are added: 480 samples out and 512
    // in give 992.
    engine.latencySamples = audioDevices.latencyMeasured()
                                ? settings.latencySamples()
                                : device->getOutputLatencyInSamples() + device->getInputLatencyInSamples();
}

void MainComponent::rejoinIfDown()
{
    // The order of the tests matters: tickWhileDown is reached only in a live session whose socket
    // is closed, so the schedule counts down time alone.
    if (mode != ln::SessionMode::live || relay.webSocket.isOpen() || ! rejoin.tickWhileDown())
        return;
    // Read again for each attempt, because the sign-in may have changed since the last join.
    relay.token = settings.accountToken();
    relay.join (settings.relayAddress(), ln::normaliseSessionCode (sessionCode), {});
}

// Someone signed in without Keepsake may take it up in the browser; the plan shows within 30 s.
void MainComponent::refreshAccountWhenDue()
{
    if (ticks % accountRefreshTicks == 0 && account.isSignedIn() && account.details().plan.isEmpty())
        account.refresh();
}

void MainComponent::pollInvites()
{
    if (ticks % inviteTicks != 0)
        return;
    // Signed out, a held invite is dropped. Signed in but in a session, nothing is asked and the
    // held invite stays. The predicate lets a late answer be checked against the state at that
    // moment, not the one when it was asked for.
    if (! account.isSignedIn())
        invites.forget();
    else if (isIdle())
        invites.ask ([self = juce::WeakReference<MainComponent> (this)] { return self != nullptr && self->isIdle(); });
}

// With a first welcome at 10000 ms the deadline is 13000, and the first tick at or after that
// decides without a song from the producer. The test still holds on later ticks while the deadline
// is set, and this method leaves the deadline alone.
void MainComponent::decideSongWhenDue (double now)
{
    if (mode == ln::SessionMode::live && producer.welcomed && producer.firstWelcomeDeadlineMs
        && now >= *producer.firstWelcomeDeadlineMs)
        decideSong ({}, {});
}

void MainComponent::drawMainMixPeaks()
{
    // Each decoded piece serves twice: its start position goes to the playback-start rule, which
    // pushViewState runs later in this tick, and its audio goes to the main mix.
    for (const auto& piece : beat.takeDecodedLog())
    {
        playbackStart.beatFrom (piece.startPpq);
        mainMix.add (piece);
    }
}

void MainComponent::sendPieces()
{
    // Refreshed each tick, since the producer link learns of acknowledgements only from a message
    // that arrives during the session.
    pieceQueue.setProducerAcknowledges (producer.acknowledgesPieces);
    const auto& buffer = engine.beatBuffer;
    ln::PieceQueue::Conditions conditions;
    conditions.live = mode == ln::SessionMode::live;
    conditions.welcomed = producer.welcomed;
    conditions.recording = engine.recording;
    conditions.beatStalled = buffer.isStalled();
    conditions.beatPlaying = buffer.playing;
    // Samples divided by the device rate, so it compares directly with the cushion in seconds:
    // 24000 samples at 48000 Hz are 0.5 s.
    conditions.beatHeldSeconds = buffer.numBuffered() / engine.deviceRate.load();
    conditions.beatTargetSeconds = buffer.cushionSeconds();
    pieceQueue.sendPieces (conditions);
}

void MainComponent::reportBeatCondition (double now)
{
    const ln::BeatCondition::Session session { mainMix.numerator(), mainMix.denominator(), takes.recordingTake() };
    // Ticked even without a welcome, because the view's beat notice is read from the same object.
    // Only the sending waits for the producer.
    const auto report = beatCondition.tick (engine.beatBuffer, session, now);
    if (report && producer.welcomed)
        sendToProducer (ln::wire::beatCondition (*report));
}

// --- The view state

void MainComponent::fillDeviceInputs (ln::ViewInputs& in) const
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    in.micName = setup.inputDeviceName;
    in.headphonesName = setup.outputDeviceName;
    in.latencySamples = engine.latencySamples;
    in.deviceRate = engine.deviceRate;
    in.latencyMeasured = audioDevices.latencyMeasured();
    in.timingRunning = engine.timingCheck.isRunning();
    in.timingFailed = timingFailed;
    in.timingClicksHeard = engine.timingCheck.clicksPlayed();
}

// The name and the resume flag have two sources: cloud in a cloud session, the producer link and
// transport otherwise.
void MainComponent::fillProducerInputs (ln::ViewInputs& in) const
{
    in.producerPresent = relay.hasPeer();
    in.producerName = mode == ln::SessionMode::cloud ? cloud.producerName() : producer.producerName;
    in.transportAllowed = producer.transportAllowed;
    in.tracks = producer.tracks;
    in.loopStart = producer.loopStart;
    in.loopEnd = producer.loopEnd;
    in.startBar = transport.startBar();
    in.resumes = mode == ln::SessionMode::cloud ? cloud.resumes() : transport.resumes();
    in.requestPending = transport.isPending();
    in.requestedPlaying = transport.requestedPlaying();
}

void MainComponent::fillTakeInputs (ln::ViewInputs& in) const
{
    in.takeOn = takes.isRecording();
    in.takeEnding = takes.isEnding();
    in.takeNumber = takes.takeNumber();
    // One past the stored number, so a last take of 7 announces 8.
    in.nextTakeNumber = settings.lastTake() + 1;
    in.takesSent = takes.takesThisSession();
    in.piecesToGo = pieceQueue.piecesWaiting();
    in.cloudTakesSending = boothTakes.takesWaiting();
    in.recordSeconds = takes.recordedSeconds();
}

void MainComponent::fillAccountInputs (ln::ViewInputs& in) const
{
    in.signedIn = account.isSignedIn();
    in.signingIn = account.isStarting();
    in.deviceCodeHeld = account.deviceCode().isNotEmpty();
    in.signInError = account.error();
    in.email = account.details().email;
    in.plan = account.details().plan;
    in.cloudUsedBytes = account.details().usedBytes;
    in.cloudQuotaBytes = account.details().quotaBytes;
}

// Gathers a plain snapshot without changing the controller. For modes other than cloud,
// playbackStartPpq is still unset here and pushViewState fills it in.
ln::ViewInputs MainComponent::viewInputs (double now) const
{
    ln::ViewInputs in;
    in.mode = mode;
    in.inviteFrom = invites.held().producer;
    in.metronomeOn = engine.metronomeOn;
    in.countInOn = engine.countInOn;
    in.metronomeLevel = engine.metronomeLevel;
    in.takesUncompressed = settings.takesUncompressed();
    in.countingIn = engine.countInActive;

    const auto& buffer = engine.beatBuffer;
    in.beatStalled = buffer.isStalled();
    in.beatPlaying = buffer.playing;
    in.cushionLevel = buffer.level;
    in.cushionSeconds = buffer.cushionSeconds();
    in.bpm = mainMix.bpm();
    in.numerator = mainMix.numerator();
    in.denominator = mainMix.denominator();
    in.currentPpq = engine.currentPpq;
    // A live session's start comes from the playback-start rule, run when the view state is pushed.
    if (mode == ln::SessionMode::cloud)
        in.playbackStartPpq = cloud.playbackStartPpq();

    in.sessionNotice = sessionNotice;
    in.audioNotice = audioNotice;
    in.timingNotice = timingNotice;
    in.takeNotice = takeNotice;
    in.beatNotice = beatCondition.statusText (now);
    in.nowMs = now;
    voice.fillInputs (in);
    fillDeviceInputs (in);
    fillProducerInputs (in);
    fillTakeInputs (in);
    fillAccountInputs (in);
    return in;
}

void MainComponent::fillTakeLanes (ln::ViewState& s) const
{
    s.hasMainMixPeaks = ! mainMix.peaks().empty();
    s.mainMixPeaks = mainMix.peaks();
    s.trackPeaks = trackLevels.levels();
    s.listenPpq = engine.listenPpq;
    // A negative listenPpq means nothing is being heard back, so an index left in listeningTo is
    // hidden from the view.
    s.listenTakeIndex = s.listenPpq >= 0.0 ? listeningTo : -1;
    for (const auto& pass : takes.passes().passes())
    {
        // The spans start empty and are filled from the pass's ranges below, so one entry can
        // cover several stretches of the song.
        ln::TakeEntry entry { pass.take, pass.passNumber, pass.levels, {}, ln::loudestPeak (pass.levels) };
        for (const auto& range : pass.ranges)
            entry.spans.push_back ({ range.startPpq, range.endPpq });
        s.takes.push_back (std::move (entry));
    }
}

void MainComponent::fillSongValues (ln::ViewState& s) const
{
    s.songSheetMode = songSheetMode;
    // Without a current or matched song the matching text keeps its default.
    if (const auto& current = songChoice.currentSong())
        s.songName = current->folder.getFileName();
    if (const auto& matched = songChoice.matchedSong())
        s.songSheetText = matched->folder.getFileName();
    s.suggestedSongName = songChoice.proposedName();
    for (const auto& song : songChoice.songList())
        s.songs.add (song.folder.getFileName());
}

void MainComponent::pushViewState (double now)
{
    auto in = viewInputs (now);
    // Needs the gathered inputs and must precede buildViewState, which works from the start
    // position written just below.
    playbackStart.tick (ln::beatShownPlaying (in), in.currentPpq);
    if (mode != ln::SessionMode::cloud)
        in.playbackStartPpq = playbackStart.position();

    auto s = ln::buildViewState (in);
    // Reading and zeroing in one atomic step gives the loudest input since the last tick and loses
    // no peak written in between.
    s.myLevel = micMeter.tick (engine.inputPeak.exchange (0.0f));
    voice.fillView (s, now);
    fillTakeLanes (s);
    fillSongValues (s);
    fillCloudTakes (s);
    backup.fill (s);
    view.update (s);
}
