/*
 * Ties the session's parts to the screen and to one another through callbacks installed in the
 * constructor. Joining takes two steps: connect checks the code and queues the booth look-up on
 * the pool, then applyBoothAnswer, back on the message thread, starts a live or a cloud session.
 * The mode says which of them stands, and transport, recording and backup depend on it. Song
 * choices made while a take records or ends are put off, and leave takes the session down again.
 */
#include "session/MainComponent.h"

#include "engine/ListenLoading.h"

#include "app/DeviceTypes.h"
#include "app/Microphone.h"
#include "app/NameRule.h"
#include "relay/BinaryMessages.h"
#include "session/SessionCode.h"
#include "ui/Palette.h"

namespace
{
constexpr int firstWidth = 784, firstHeight = 560;
// CloudBackupSteps counts its interval in these ticks: 12000 at 20 per second make 600 seconds.
// Changing this rate changes that interval too.
constexpr int ticksPerSecond = 20;
constexpr int poolStopTimeoutMs = 5000;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

MainComponent::MainComponent()
{
    ln::addSystemDeviceTypes (deviceManager);
    deviceManager.addAudioCallback (&engine);
    // The answer may come after this component is gone; the weak reference is then null and no
    // audio is opened.
    ln::requestMicrophone ([self = juce::WeakReference<MainComponent> (this)] (bool allowed) {
        if (self != nullptr)
            self->openAudio (allowed);
    });

    // The callbacks are all in place before connect and the timer below can set anything going.
    wireRelay();
    wireUdp();
    wireProducer();
    wireTakes();
    wireSongs();
    wireView();
    wireTransport();
    wireAccount();
    wireCloudTakes();
    applyStoredSettings();
    deviceManager.addChangeListener (this);

    sessionCode = settings.sessionCode();
    if (sessionCode.isNotEmpty())
        view.showCode (ln::displaySessionCode (sessionCode));
    addAndMakeVisible (view);
    setSize (firstWidth, firstHeight);

    // A code kept from the last run is joined again at once, without the artist typing it.
    if (sessionCode.isNotEmpty())
        connect (sessionCode);
    startTimerHz (ticksPerSecond);
}

MainComponent::~MainComponent()
{
    *alive = false;
    stopTimer();
    // Interrupts running jobs and waits up to 5 seconds for them. An answer already posted to the
    // message thread is dropped there, because alive is false by then.
    pool.removeAllJobs (true, poolStopTimeoutMs);
    udpReceiver.stop();
    deviceManager.removeChangeListener (this);
    // The audio thread must stop calling the engine before the engine is destroyed with this
    // object.
    deviceManager.removeAudioCallback (&engine);
    relay.close();
}

void MainComponent::applyStoredSettings()
{
    relay.who = settings.installId();
    view.showTracksOpen (settings.tracksOpen());
    artistName = settings.artistName();
    relay.name = artistName;
    view.showName (artistName);
    engine.metronomeOn = settings.metronome();
    engine.metronomeLevel = (float) settings.metronomeLevel();
    engine.countInOn = settings.countIn();
}

// --- Wiring

void MainComponent::wireRelay()
{
    relay.onJoined = [this] {
        producer.endWelcome();
        producer.askForHello();
    };
    // A producer who drops out does not end the session: the mode stays as it is, and their return
    // asks for a new hello.
    relay.onPeer = [this] (bool present) {
        if (present)
            return producer.askForHello();
        producer.endWelcome();
        sessionNotice = "The producer dropped out. Waiting for them to come back...";
    };
    relay.onBinary = [this] (const juce::MemoryBlock& message) { producer.receive (message, nowMs()); };
    relay.onError = [this] (const juce::String& message, bool fatal) { handleRelayError (message, fatal); };
}

void MainComponent::wireProducer()
{
    producer.onSessionNoticeCleared = [this] { sessionNotice.clear(); };
    producer.onWelcome = [this] {
        sendToProducer (ln::wire::artistIdentity (artistName));
        pieceQueue.requeue();
    };
    producer.onAcknowledged = [this] (int32_t take, int64_t position) { pieceQueue.acknowledge (take, position); };
    producer.onRecordControl = [this] (bool record) {
        // The message names the wanted state, while toggleRecording flips it. Without this
        // comparison a repeated "record" during a take would stop it.
        if (record != takes.isRecording())
            toggleRecording();
    };
    producer.onBeat = [this] (const void* data, size_t size) { beat.receive (data, size, ln::BeatPath::relay, nowMs()); };
    // Uses the same "p:" prefix as CloudSession::songKey, so project ids have one form of key in
    // live and cloud sessions.
    producer.onSong = [this] (const juce::String& id, const juce::String& name) { decideSong ("p:" + id, name); };
    producer.onVoiceRoom = [this] (const juce::String& url, const juce::String& token) { voice.join (url, token); };
    producer.onTracksChanged = [this] {
        trackLevels.update (producer.tracks);
        transport.producerTransport (producer.tracks.playing);
    };
    // Can run on the UDP receiver thread, since the intake calls it on whichever thread's message
    // found the stall.
    beat.onRestartRequest = [this] { producer.send (ln::wire::beatRestartRequest()); };
}

void MainComponent::wireTakes()
{
    pieceQueue.send = [this] (const juce::MemoryBlock& message) { return producer.send (message); };
    pieceQueue.messagesInFlight = [this] { return relay.webSocket.queuedCount(); };
    pieceQueue.showNotice = [this] (const juce::String& notice) { takeNotice = notice; };
    boothTakes.showNotice = [this] (const juce::String& notice) { takeNotice = notice; };
}

void MainComponent::wireView()
{
    view.onRecordTake = [this] { toggleRecording(); };
    view.onJoinCode = [this] (const juce::String& code) { connect (code); };
    view.onLeave = [this] { leave(); };
    view.onAcceptInvite = [this] {
        // Copied first, because answer() forgets the held invite and its code with it.
        const auto code = invites.held().code;
        invites.answer();
        view.showCode (ln::displaySessionCode (code));
        connect (code);
    };
    view.onDismissInvite = [this] { invites.answer(); };
    view.onStopInvites = [this] { invites.stop(); };
    view.onSetMuted = [this] (bool muted) { voice.setMuted (muted); };
    view.onMuteAll = [this] (bool muted) { engine.mixMuted = muted; };
    view.onMainMix = [this] (bool on) { engine.songMuted = ! on; };
    // A squared curve with unity gain at 0.8: a level of 0.4 gives 0.25, and 1.0 gives about 1.56.
    view.onHeadphoneLevel = [this] (float v) { engine.outputGain = (v / 0.8f) * (v / 0.8f); };
    view.onMetronome = [this] (bool on) {
        engine.metronomeOn = on;
        settings.setMetronome (on);
    };
    view.onMetronomeLevel = [this] (float level) {
        engine.metronomeLevel = level;
        settings.setMetronomeLevel (level);
    };
    view.onCountIn = [this] (bool on) {
        engine.countInOn = on;
        settings.setCountIn (on);
    };
    view.onTakeQuality = [this] (bool uncompressed) { settings.setTakesUncompressed (uncompressed); };
    view.onNameChanged = [this] (const juce::String& typed) {
        // The cleaned name, not the typed one, goes to the relay and the settings, so all three
        // copies agree.
        artistName = ln::cleanName (typed);
        relay.name = artistName;
        settings.setArtistName (artistName);
    };
    view.onMuteTrack = [this] (const ln::TrackInfo& track, bool muted) {
        if (producer.tracks.muteAllowed)
            sendToProducer (ln::wire::trackMute (track.id, track.name, muted));
    };
    view.onShowTracks = [this] (bool shown) { settings.setTracksOpen (shown); };
    view.onAudioSettings = [this] { view.showAudioSettings (deviceManager); };
    view.onStartTimingCheck = [this] (bool clapMode) { startTimingCheck (clapMode); };
    view.onListenBack = [this] (int entryIndex) { listenBack (entryIndex); };
    view.onCancelTimingCheck = [this] { engine.timingCheck.stop(); };
}

void MainComponent::wireTransport()
{
    view.onPlay = [this] { requestTransport (true); };
    view.onPause = [this] { requestTransport (false); };
    view.onMovePlayhead = [this] (int bar) { chooseStartBar (bar); };
}

void MainComponent::wireAccount()
{
    view.onSignIn = [this] { account.signIn(); };
    view.onCancelSignIn = [this] { account.cancelSignIn(); };
    view.onSignOut = [this] {
        // The running pass is told to stop while the account is still signed in.
        backup.stop();
        account.signOut();
    };
    account.onChanged = [this] {
        // Goes first: on a sign-out it makes the sync forget the old account before the backup
        // step below can start a pass.
        cloudTakes.accountChanged (account.isSignedIn());
        backup.accountChanged (backupBlocked());
    };
    view.onCloudPage = [this] {
        const auto keepsake = account.details().plan.isNotEmpty();
        account.openUrl (juce::URL (account.webBase() + (keepsake ? "/takes" : "/pricing#cloud")));
    };
}

// No pass runs beside a live session, or while a take records into the takes folder.
bool MainComponent::backupBlocked() const
{
    return mode == ln::SessionMode::live || takes.isRecording() || takes.isEnding();
}

// --- Joining and leaving

void MainComponent::connect (const juce::String& typed)
{
    // The code is normalised before it is checked, and this form is what gets stored, looked up
    // and compared when the answer comes.
    const auto code = ln::normaliseSessionCode (typed);
    if (! ln::isSessionCode (code))
    {
        sessionNotice = "Enter the code from your producer.";
        return;
    }
    stopStoredBeat();
    cloud.clear();

    sessionCode = code;
    settings.setSessionCode (code);
    sessionNotice.clear();
    // Must come before the job is queued, since applyBoothAnswer accepts only the code noted here.
    loading.begin (code);
    mode = ln::SessionMode::loading;

    // The address and device rate are read here and passed by value, so the pool thread touches no
    // member. The component is used only back on the message thread, after the alive check; the
    // destructor clears that flag on the same thread, so the two cannot overlap.
    pool.addJob ([this, code, webBase = settings.webBase(), deviceRate = engine.deviceRate.load(), alive = alive] {
        auto answer = std::make_shared<ln::BoothAnswer> (ln::lookUpBooth (webBase, code, deviceRate));
        juce::MessageManager::callAsync ([this, code, answer, alive] {
            if (*alive)
                applyBoothAnswer (code, *answer);
        });
    });
}

void MainComponent::applyBoothAnswer (const juce::String& code, const ln::BoothAnswer& answer)
{
    // Typing code A and then B drops A's answer. If the same code is entered twice, the first
    // answer ends the loading and the second is ignored.
    if (! loading.finish (code))
        return;
    // The loading is over whatever the answer; a beat that could not be loaded leaves the mode
    // here, while the two starts set their own.
    mode = ln::SessionMode::idle;
    switch (ln::sessionStartFor (answer))
    {
        case ln::SessionStart::live: startLiveSession(); break;
        case ln::SessionStart::cloud: startCloudSession (answer); break;
        case ln::SessionStart::beatUnavailable:
            sessionNotice = "Couldn't load the beat. Check your internet and try again.";
            break;
    }
}

void MainComponent::resetSessionState()
{
    // Clears what the previous session left, for both kinds of session. It runs before a new mode
    // is set and before a song is decided, or it would wipe the new song sheet and notice.
    backup.stop();
    relay.close();
    voice.leave();
    songChoice.startSession();
    songSheetMode = ln::SongSheetMode::closed;
    // Until this is set again, a fatal relay error goes back to idle without the full leave().
    established = false;
    producer.resetForSession();
    trackLevels.clear();
    transport.newSession();
    takes.newSession();
    engine.beatBuffer.level = 0;
    sessionNotice.clear();
}

void MainComponent::startLiveSession()
{
    resetSessionState();
    pieceQueue.clear();
    beatQuality.startSession();
    rejoin.startLive();
    mode = ln::SessionMode::live;
}

void MainComponent::startCloudSession (const ln::BoothAnswer& answer)
{
    resetSessionState();
    // Keeps live beat messages from arriving over UDP while a stored beat plays into the same
    // buffer.
    udpReceiver.stop();
    cloud.start (answer, sessionCode);
    mode = ln::SessionMode::cloud;
    // Needs cloud.start above, as the key and name come from the booth's details.
    decideSong (cloud.songKey(), cloud.songName());

    mainMix.clearPeaks();
    // The whole beat is known, so its peaks are complete before the first play. The pointer is not
    // null here: sessionStartFor chooses cloud only when a beat was decoded.
    for (const auto& piece : cloud.beat()->pieces())
        mainMix.add (piece);
}

void MainComponent::leave()
{
    // This only asks the take to stop, so it may still be ending after leave() returns.
    if (takes.isRecording())
        toggleRecording();
    // Also flushes the beat buffer, which matters for a live session as well as a stored beat.
    stopStoredBeat();
    stopListening();
    cloud.clear();
    // A look-up still under way finishes on the pool, but its answer is then turned away by
    // loading.finish.
    loading.cancel();
    relay.close();
    voice.leave();
    udpReceiver.stop();
    producer.endWelcome();
    mode = ln::SessionMode::idle;
    producer.tracks = {};
    transport.newSession();
    sessionNotice.clear();
    songChoice.forget();
    songSheetMode = ln::SongSheetMode::closed;
    // Comes after the mode is idle and starts a pass without asking backupBlocked.
    backup.sessionLeft();
}

void MainComponent::handleRelayError (const juce::String& message, bool fatal)
{
    producer.endWelcome();
    // Before the notice is set, because leave() clears it.
    if (fatal && established)
        leave();
    sessionNotice = ln::relayErrorNotice (message, fatal);
    if (fatal && mode == ln::SessionMode::live)
        mode = ln::SessionMode::idle;
}

// --- Songs

void MainComponent::decideSong (const juce::String& key, const juce::String& name)
{
    // The sheet opens only on the first decision of a session. A producer sending the song again
    // must not reopen a sheet the artist has closed.
    const auto before = songChoice.decision();
    songChoice.decideSong (key, name, {});
    if (before != ln::SongChoice::Decision::none)
        return;
    if (songChoice.decision() == ln::SongChoice::Decision::knownSong)
        songSheetMode = ln::SongSheetMode::offeringSongUsedBefore;
    else if (songChoice.decision() == ln::SongChoice::Decision::askArtist)
        songSheetMode = ln::SongSheetMode::askingForName;
}

void MainComponent::wireSongs()
{
    view.onSongChoice = [this] (bool addToIt) {
        if (addToIt && songChoice.matchedSong())
        {
            songSheetMode = ln::SongSheetMode::closed;
            useSong (*songChoice.matchedSong(), false);
        }
        else
            songSheetMode = ln::SongSheetMode::askingForName;
    };
    view.onNewSong = [this] { songSheetMode = ln::SongSheetMode::askingForName; };
    view.onNameSong = [this] (const juce::String& name) { nameSong (name); };
    view.onUseSong = [this] (int index) {
        const auto& list = songChoice.songList();
        // The index comes from the view, and the list may have changed since it was drawn; one out
        // of range is ignored.
        if (juce::isPositiveAndBelow (index, (int) list.size()))
            moveSessionTakesTo (list[(size_t) index]);
    };
}

void MainComponent::whenNoTake (std::function<void()> songChoiceToRun)
{
    // There is one slot: a second choice made during the same take replaces the first.
    if (takes.isRecording() || takes.isEnding())
        deferredSongChoice = std::move (songChoiceToRun);
    else
        songChoiceToRun();
}

void MainComponent::useSong (ln::Songs::Song song, bool renamable)
{
    // The song is captured by value, since a put-off choice can run after the list or match it
    // came from has changed.
    whenNoTake ([this, song, renamable] { songChoice.useSong (song, renamable); });
}

void MainComponent::moveSessionTakesTo (const ln::Songs::Song& song)
{
    // The ln:: is needed: inside this class the plain name finds this method instead of the free
    // function.
    whenNoTake ([this, song] { ln::moveSessionTakesTo (songs, songChoice, song); });
}

void MainComponent::nameSong (const juce::String& typed)
{
    songSheetMode = ln::SongSheetMode::closed;
    // Spaces alone count as no name, so "   " becomes "Untitled".
    const auto name = typed.trim().isEmpty() ? juce::String ("Untitled") : typed.trim();
    whenNoTake ([this, name] {
        if (! songChoice.nameSong (name))
            takeNotice = "Couldn't rename the song's folder. Close anything that has it open, and try again.";
    });
}

// --- Takes

// The lanes' listen button: plays that pass, or stops it when it is the one playing.
void MainComponent::listenBack (int entryIndex)
{
    // The index alone is not enough, as listeningTo keeps its value when a pass plays to its end.
    // A negative listenPpq then shows nothing is playing, and the button starts the pass again.
    const auto again = entryIndex == listeningTo && engine.listenPpq >= 0.0;
    stopListening();
    const auto& passes = takes.passes().passes();
    if (again || takes.isRecording() || ! juce::isPositiveAndBelow (entryIndex, (int) passes.size()))
        return;
    auto listen = ln::listenToPass (passes[(size_t) entryIndex]);
    if (listen == nullptr)
    {
        takeNotice = "Couldn't find that take's recording in Music/Lumenook/My Takes.";
        return;
    }
    engine.setListen (std::move (listen));
    listeningTo = entryIndex;
}

void MainComponent::stopListening()
{
    engine.setListen (nullptr);
    listeningTo = -1;
}

void MainComponent::startTimingCheck (bool clapMode)
{
    timingNotice.clear();
    timingFailed = false;
    if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        // Nothing would play the clicks: the check fails at once, as it would hearing nothing.
        const auto outcome = ln::timingOutcome (std::nullopt, clapMode, engine.deviceRate);
        timingNotice = outcome.notice;
        timingFailed = true;
        return;
    }
    engine.timingCheck.start (clapMode, engine.deviceRate);
}

void MainComponent::toggleRecording()
{
    // Stopping has two stages: the request, then a time when the take is ending. A press during
    // the second does nothing, so no new take starts on top of the old one.
    if (takes.isRecording())
        return takes.requestStop();
    if (takes.isEnding())
        return;

    ln::TakeRecorder::Start take;
    take.takeNumber = settings.lastTake() + 1;
    // Saved before the take starts, so its number is used up even if the take fails: after take 4
    // comes 5, then 6.
    settings.setLastTake (take.takeNumber);
    take.artistName = artistName;
    take.uncompressed = settings.takesUncompressed();
    if (mode == ln::SessionMode::cloud)
    {
        take.cloudCode = cloud.code();
        take.cloudBeatIsAudio = cloud.beatIsAudio();
    }
    stopListening();
    // Ahead of the start, so a running pass is already told to end when the take begins writing.
    backup.stop();
    takes.start (take);
    // Gives voice the take's state now instead of waiting for a timer tick, up to 50 ms away.
    voice.tick (true, engine.micMutedForTake);
}

ln::wire::TakePieceFormat MainComponent::pieceFormat() const
{
    return { producer.acceptsFlac, producer.acceptsNumbered, settings.takesUncompressed() };
}

// --- Transport

void MainComponent::sendToProducer (const juce::MemoryBlock& message) { producer.send (message); }

void MainComponent::requestTransport (bool play)
{
    if (mode == ln::SessionMode::cloud)
    {
        if (play)
            return playStoredBeat();
        stopStoredBeat();
        // Marks the place as kept, so the next play resumes at the engine's position.
        return cloud.stopped();
    }
    if (! producer.transportAllowed || ! producer.tracks.valid)
        return;
    const auto request = transport.request (play, mainMix.barLengthPpq());
    // The transport notes a request only when it was sent; a failed send leaves it with nothing to
    // wait for.
    if (producer.send (ln::wire::transportRequest (request.play, request.resume, request.startPpq)))
        transport.sent (play, nowMs(), engine.beatBuffer.cushionSeconds());
}

void MainComponent::chooseStartBar (int bar)
{
    // Stored first, because both requests below work out their position from it. In a cloud
    // session nothing more happens here, and playStoredBeat reads the bar when no stopped place is
    // kept.
    transport.chooseStartBar (bar);
    const bool producerPlays = mode == ln::SessionMode::live && beatShownPlaying (viewInputs (nowMs()));
    if (producerPlays && ! takes.isRecording())
        requestTransport (true);
    else if (mode == ln::SessionMode::live && producer.transportAllowed && producer.tracks.valid)
        sendToProducer (ln::wire::transportRequest (false, true, transport.startPpq (mainMix.barLengthPpq())));
}

void MainComponent::playStoredBeat()
{
    const auto from = cloud.resumes() ? engine.currentPpq.load() : transport.startPpq (mainMix.barLengthPpq());
    // The start is recorded only on success. After a failure a kept place stays kept, so the next
    // play tries from the engine's position again.
    if (beat.playStored (cloud.beat(), from))
        cloud.playedFrom (from);
}

void MainComponent::stopStoredBeat() { beat.stopStored(); }

// --- Devices

void MainComponent::openAudio (bool micAllowed) { audioDevices.open (micAllowed); }

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*) { audioDevices.devicesChanged(); }

void MainComponent::paletteChanged()
{
    view.paletteChanged();
    repaint();
}

void MainComponent::resized() { view.setBounds (getLocalBounds()); }
