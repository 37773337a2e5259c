#include "session/MainComponent.h"

#include "app/AppInfo.h"
#include "app/Microphone.h"
#include "app/NameRule.h"
#include "relay/BinaryMessages.h"
#include "session/SessionCode.h"
#include "ui/Palette.h"
#include "ui/ViewValues.h"

namespace
{
constexpr int firstWidth = 784, firstHeight = 560;
constexpr int ticksPerSecond = 20;
constexpr int inviteTicks = 100;
constexpr int poolStopTimeoutMs = 5000;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

MainComponent::MainComponent()
{
    deviceManager.addAudioCallback (&engine);
    ln::requestMicrophone ([self = juce::WeakReference<MainComponent> (this)] (bool allowed) {
        if (self != nullptr)
            self->openAudio (allowed);
    });

    wireRelay();
    wireProducer();
    wireTakes();
    wireSongs();
    wireView();
    applyStoredSettings();
    deviceManager.addChangeListener (this);

    sessionCode = settings.sessionCode();
    if (sessionCode.isNotEmpty())
        view.showCode (ln::displaySessionCode (sessionCode));
    addAndMakeVisible (view);
    setSize (firstWidth, firstHeight);

    if (sessionCode.isNotEmpty())
        connect (sessionCode);
    startTimerHz (ticksPerSecond);
}

MainComponent::~MainComponent()
{
    *alive = false;
    stopTimer();
    pool.removeAllJobs (true, poolStopTimeoutMs);
    deviceManager.removeChangeListener (this);
    deviceManager.removeAudioCallback (&engine);
    relay.webSocket.close();
}

void MainComponent::applyStoredSettings()
{
    relay.who = settings.installId();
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
        sendToProducer (ln::wire::hello (sessionCode));
    };
    relay.onPeer = [this] (bool present) {
        producer.endWelcome();
        if (present)
            sendToProducer (ln::wire::hello (sessionCode));
        else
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
        if (record != takes.isRecording())
            toggleRecording();
    };
    producer.onBeat = [this] (const void* data, size_t size) { receiveBeat (data, size, ln::BeatPath::relay); };
    producer.onBeatEnd = [this] {
        const std::lock_guard<std::mutex> lock (beatMutex);
        engine.beatBuffer.producerStop();
    };
    producer.onSong = [this] (const juce::String& id, const juce::String& name) { decideSong ("p:" + id, name); };
    producer.onTracksChanged = [this] { trackLevels.update (producer.tracks); };

    liveBeat.onRestartRequest = [this] {
        // Runs under the beat mutex; the relay's send queue takes no part of it.
        producer.send (ln::wire::beatRestartRequest());
    };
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
        const auto code = invites.held().code;
        invites.answer();
        view.showCode (ln::displaySessionCode (code));
        connect (code);
    };
    view.onDismissInvite = [this] { invites.answer(); };
    view.onStopInvites = [this] { invites.stop(); };
    view.onPlay = [this] { requestTransport (true); };
    view.onPause = [this] { requestTransport (false); };
    view.onMuteAll = [this] (bool muted) { engine.mixMuted = muted; };
    view.onMainMix = [this] (bool on) { engine.songMuted = ! on; };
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
        artistName = ln::cleanName (typed);
        relay.name = artistName;
        settings.setArtistName (artistName);
    };
    view.onMovePlayhead = [this] (int bar) {
        startBar = std::max (1, bar);
        if (producer.transportAllowed && producer.tracks.valid && storedBeat == nullptr)
            sendToProducer (ln::wire::transportRequest (false, true, barLengthPpq() * (startBar - 1)));
    };
    view.onMuteTrack = [this] (const ln::TrackInfo& track, bool muted) {
        if (producer.tracks.muteAllowed)
            sendToProducer (ln::wire::trackMute (track.id, track.name, muted));
    };
    view.onShowTracks = [this] (bool shown) { settings.setTracksOpen (shown); };
    view.onAudioSettings = [this] { view.showAudioSettings (deviceManager); };
}

// --- Joining and leaving

void MainComponent::connect (const juce::String& typed)
{
    const auto code = ln::normaliseSessionCode (typed);
    if (! ln::isSessionCode (code))
    {
        sessionNotice = "Enter the code from your producer.";
        return;
    }
    stopStoredBeat();
    storedBeat.reset();
    storedBeatCode.clear();

    sessionCode = code;
    settings.setSessionCode (code);
    sessionNotice.clear();
    loading.begin (code);

    pool.addJob ([this, code, webBase = settings.webBase(), alive = alive] {
        auto answer = std::make_shared<ln::BoothAnswer> (ln::lookUpBooth (webBase, code));
        juce::MessageManager::callAsync ([this, code, answer, alive] {
            if (*alive)
                applyBoothAnswer (code, *answer);
        });
    });
}

void MainComponent::applyBoothAnswer (const juce::String& code, const ln::BoothAnswer& answer)
{
    if (! loading.finish (code))
        return;
    switch (ln::sessionStartFor (answer))
    {
        case ln::SessionStart::live: startLiveSession(); break;
        case ln::SessionStart::cloud: startCloudSession (answer); break;
        case ln::SessionStart::beatUnavailable:
            sessionNotice = "Couldn't load the beat. Check your internet and try again.";
            break;
    }
}

void MainComponent::closeRelay()
{
    relay.webSocket.close();
    relay.peer = false;
    relay.joined = false;
}

void MainComponent::resetSessionState()
{
    songChoice.startSession();
    songSheetMode = ln::SongSheetMode::closed;
    established = false;
    producer.resetForSession();
    trackLevels.clear();
    engine.beatBuffer.level = 0;
    sessionNotice.clear();
}

void MainComponent::startLiveSession()
{
    closeRelay();
    resetSessionState();
    pieceQueue.clear();
    beatQuality.startSession();
    rejoin.startLive();
    live = true;
}

void MainComponent::startCloudSession (const ln::BoothAnswer& answer)
{
    closeRelay();
    live = false;
    resetSessionState();

    storedBeat = answer.beat;
    storedBeatCode = sessionCode;
    storedBeatIsAudio = answer.info.isAudio();
    producer.producerName = answer.info.producer.substring (0, 60);
    producer.tracks.valid = true;
    producer.transportAllowed = true;
    producer.acceptsFlac = producer.acceptsNumbered = true;
    resumeStoredBeat = false;
    startBar = 1;

    const auto key = answer.info.project.isNotEmpty() ? "p:" + answer.info.project : "link:" + sessionCode;
    const auto name = answer.info.song.isNotEmpty() ? answer.info.song
                      : storedBeatIsAudio            ? answer.info.name
                                                     : juce::String();
    decideSong (key, name);

    mainMixPeaks.clear();
    for (const auto& piece : storedBeat->pieces())
        addToMainMixPeaks (piece);
}

void MainComponent::addToMainMixPeaks (const ln::Piece& piece)
{
    ln::addToPeakMap (mainMixPeaks, piece.audio.getArrayOfReadPointers(), piece.audio.getNumChannels(),
                      piece.audio.getNumSamples(), piece.startPpq, piece.bpm / (piece.sampleRate * 60.0));
    lastBpm = piece.bpm;
    lastNumerator = piece.numerator;
    lastDenominator = piece.denominator;
    ++peakChanges;
}

void MainComponent::leave()
{
    if (takes.isRecording())
        toggleRecording();
    stopStoredBeat();
    storedBeat.reset();
    storedBeatCode.clear();
    loading.cancel();
    closeRelay();
    producer.endWelcome();
    live = false;
    producer.tracks = {};
    sessionNotice.clear();
    songChoice.forget();
    songSheetMode = ln::SongSheetMode::closed;
}

void MainComponent::decideSong (const juce::String& key, const juce::String& name)
{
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
        if (juce::isPositiveAndBelow (index, (int) list.size()))
            useSong (list[(size_t) index], false);
    };
}

void MainComponent::whenNoTake (std::function<void()> songChoiceToRun)
{
    if (takes.isRecording() || takes.isEnding())
        deferredSongChoice = std::move (songChoiceToRun);
    else
        songChoiceToRun();
}

void MainComponent::useSong (ln::Songs::Song song, bool renamable)
{
    whenNoTake ([this, song, renamable] { songChoice.useSong (song, renamable); });
}

void MainComponent::nameSong (const juce::String& typed)
{
    songSheetMode = ln::SongSheetMode::closed;
    const auto name = typed.trim().isEmpty() ? juce::String ("Untitled") : typed.trim();
    whenNoTake ([this, name] {
        if (! songChoice.nameSong (name))
            takeNotice = "Couldn't rename the song's folder. Close anything that has it open, and try again.";
    });
}

void MainComponent::handleRelayError (const juce::String& message, bool fatal)
{
    producer.endWelcome();
    if (fatal && established)
        leave();
    sessionNotice = ln::relayErrorNotice (message, fatal);
    if (fatal)
        live = false;
}

// --- Takes

void MainComponent::toggleRecording()
{
    if (takes.isRecording())
        return takes.requestStop();
    if (takes.isEnding())
        return;

    ln::TakeRecorder::Start take;
    take.takeNumber = settings.lastTake() + 1;
    settings.setLastTake (take.takeNumber);
    take.artistName = artistName;
    take.uncompressed = settings.takesUncompressed();
    take.format = { producer.acceptsFlac, producer.acceptsNumbered, take.uncompressed };
    if (storedBeat != nullptr)
    {
        take.cloudCode = storedBeatCode;
        take.cloudBeatIsAudio = storedBeatIsAudio;
    }
    takes.start (take);
}

void MainComponent::sendPieces()
{
    pieceQueue.setProducerAcknowledges (producer.acknowledgesPieces);
    const auto& beat = engine.beatBuffer;
    ln::PieceQueue::Conditions conditions;
    conditions.live = live;
    conditions.welcomed = producer.welcomed;
    conditions.recording = engine.recording;
    conditions.beatStalled = beat.isStalled();
    conditions.beatPlaying = beat.playing;
    conditions.beatHeldSeconds = beat.numBuffered() / engine.deviceRate.load();
    conditions.beatTargetSeconds = beat.cushionSeconds();
    pieceQueue.sendPieces (conditions);
}

// --- Beat

void MainComponent::receiveBeat (const void* data, size_t size, ln::BeatPath path)
{
    const std::lock_guard<std::mutex> lock (beatMutex);
    liveBeat.receive (static_cast<const uint8_t*> (data), size, path, nowMs());
}

void MainComponent::sendToProducer (const juce::MemoryBlock& message) { producer.send (message); }

double MainComponent::barLengthPpq() const { return lastNumerator * 4.0 / lastDenominator; }

void MainComponent::requestTransport (bool play)
{
    if (storedBeat != nullptr)
    {
        if (play)
            playStoredBeat();
        else
        {
            stopStoredBeat();
            resumeStoredBeat = true;
        }
        return;
    }
    if (producer.transportAllowed && producer.tracks.valid)
        sendToProducer (ln::wire::transportRequest (play, play && resumeStoredBeat, barLengthPpq() * (startBar - 1)));
}

void MainComponent::playStoredBeat()
{
    const auto from = resumeStoredBeat ? engine.currentPpq.load() : barLengthPpq() * (startBar - 1);
    stopStoredBeat();
    if (const auto cursor = storedBeat->seek (from))
    {
        const std::lock_guard<std::mutex> lock (beatMutex);
        storedBeatFeeder.start (storedBeat, *cursor);
        resumeStoredBeat = false;
    }
}

void MainComponent::stopStoredBeat()
{
    const std::lock_guard<std::mutex> lock (beatMutex);
    storedBeatFeeder.stop();
    engine.beatBuffer.flush();
}

// --- Devices

void MainComponent::openAudio (bool micAllowed) { audioDevices.open (micAllowed); }

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*) { audioDevices.devicesChanged(); }

void MainComponent::paletteChanged()
{
    view.paletteChanged();
    repaint();
}

void MainComponent::resized() { view.setBounds (getLocalBounds()); }

// --- The tick

void MainComponent::timerCallback()
{
    ++ticks;
    const auto now = nowMs();
    feedLatency();
    rejoinIfDown();
    if (live && producer.welcomed)
        established = true;
    pollInvites();
    takes.drain();
    if (takes.finishIfEnding())
        boothTakes.sendSoon();
    if (! takes.isRecording() && ! takes.isEnding() && deferredSongChoice)
        std::exchange (deferredSongChoice, nullptr)();
    decideSongWhenDue (now);
    engine.beatBuffer.baseCushion = ln::beatCushionSeconds (false, 0.0);
    drawMainMixPeaks();
    sendPieces();
    feedStoredBeat (now);
    if (ticks % 40 == 0)
        boothTakes.sendBoothTakes (settings.webBase());
    reportBeatCondition (now);
    pushViewState (now);
}

void MainComponent::feedLatency()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    const bool measured = settings.latencyDevice() == audioDevices.deviceIdentity();
    engine.latencySamples = measured ? settings.latencySamples()
                                     : device->getOutputLatencyInSamples() + device->getInputLatencyInSamples();
}

void MainComponent::rejoinIfDown()
{
    if (! live || relay.webSocket.isOpen() || ! rejoin.tickWhileDown())
        return;
    relay.room = ln::normaliseSessionCode (sessionCode);
    relay.token = settings.accountToken();
    relay.moved = false;
    relay.join (settings.relayAddress(), {});
}

bool MainComponent::isIdle() const { return ! live && ! loading.isLoading() && storedBeat == nullptr; }

void MainComponent::pollInvites()
{
    if (ticks % inviteTicks != 0)
        return;
    if (! account.isSignedIn())
        invites.forget();
    else if (isIdle())
        invites.ask ([self = juce::WeakReference<MainComponent> (this)] { return self != nullptr && self->isIdle(); });
}

void MainComponent::decideSongWhenDue (double now)
{
    if (live && producer.welcomed && producer.firstWelcomeDeadlineMs && now >= *producer.firstWelcomeDeadlineMs)
        decideSong ({}, {});
}

void MainComponent::drawMainMixPeaks()
{
    std::vector<ln::Piece> played;
    {
        const std::lock_guard<std::mutex> lock (beatMutex);
        played = liveBeat.takeDecodedLog();
    }
    for (const auto& piece : played)
        addToMainMixPeaks (piece);
}

void MainComponent::feedStoredBeat (double now)
{
    if (storedBeat == nullptr)
        return;
    const std::lock_guard<std::mutex> lock (beatMutex);
    storedBeatFeeder.feed (engine.beatBuffer, engine.deviceRate, now);
}

void MainComponent::reportBeatCondition (double now)
{
    const auto report = beatCondition.tick (engine.beatBuffer, { lastNumerator, lastDenominator, 0 }, now);
    if (report && producer.welcomed)
        sendToProducer (ln::wire::beatCondition (*report));
}

void MainComponent::fillDeviceValues (ln::ViewState& s)
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    s.micName = setup.inputDeviceName;
    s.headphonesName = setup.outputDeviceName;
    s.bluetooth = ln::values::bluetooth (setup.outputDeviceName, setup.inputDeviceName);
    const auto measured = settings.latencyDevice() == audioDevices.deviceIdentity();
    s.latencyText = ln::values::latencyText (engine.latencySamples, engine.deviceRate);
    s.timingText = ln::values::timingText (s.latencyText, false, measured);
    s.myLevel = micMeter.tick (engine.inputPeak.exchange (0.0f));
}

void MainComponent::fillBeatValues (ln::ViewState& s, double now)
{
    const auto& beat = engine.beatBuffer;
    const bool producerStopped = producer.tracks.valid && ! producer.tracks.playing;
    s.beatSkipped = beat.isStalled() && ! producerStopped;
    s.playing = beat.playing || s.beatSkipped;
    s.connectionWeakness = ln::values::connectionWeakness (beat.level);
    s.secondsLate = ln::values::secondsLate (beat.cushionSeconds());
    s.bpm = lastBpm;
    s.numerator = lastNumerator;
    s.denominator = lastDenominator;
    s.currentPpq = engine.currentPpq;
    s.startBar = startBar;
    s.startPpq = ln::values::startPpq (s.playing, playbackStartPpq, {}, startBar, lastNumerator, lastDenominator);
    s.countingIn = engine.countInActive;
    s.notice = ln::values::notice ({ sessionNotice, audioNotice, timingNotice, takeNotice, beatCondition.statusText (now) });
}

void MainComponent::fillProducerValues (ln::ViewState& s)
{
    s.producerPresent = relay.peer;
    s.producerName = producer.producerName;
    s.canControlPlayback = producer.transportAllowed && producer.tracks.valid;
    s.loopStartPpq = producer.loopStart;
    s.loopLengthPpq = producer.loopEnd - producer.loopStart;
    s.muteAllowed = producer.tracks.muteAllowed;
    s.trackPeaks = trackLevels.levels();
    for (const auto& track : producer.tracks.tracks)
        s.tracks.push_back ({ track.id, track.name, track.colour, track.muted });
    s.voiceLine = ln::values::voiceLine ({ storedBeat != nullptr, false, 0, {}, 0.0, ln::values::voiceIdle, false, false,
                                           producer.producerName });
}

void MainComponent::fillTakeValues (ln::ViewState& s)
{
    s.takeOn = takes.isRecording();
    s.takeNumber = takes.isRecording() || takes.isEnding() ? takes.takeNumber() : settings.lastTake() + 1;
    s.takesSent = takes.takesThisSession();
    s.piecesToGo = pieceQueue.piecesWaiting();
    s.cloudTakesSending = boothTakes.takesWaiting();
    for (const auto& pass : takes.passes().passes())
    {
        ln::TakeEntry entry { pass.take, pass.passNumber, pass.levels, {}, ln::loudestPeak (pass.levels) };
        for (const auto& range : pass.ranges)
            entry.spans.push_back ({ range.startPpq, range.endPpq });
        s.takes.push_back (std::move (entry));
    }
}

void MainComponent::fillSongValues (ln::ViewState& s)
{
    s.songSheetMode = songSheetMode;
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
    ln::ViewState s;
    s.inSession = live || storedBeat != nullptr;
    s.connecting = loading.isLoading();
    s.cloudSession = storedBeat != nullptr;
    s.inviteFrom = invites.held().producer;
    s.accountState = ln::values::accountState (false, false, account.isSignedIn(), {});
    s.metronomeOn = engine.metronomeOn;
    s.countInOn = engine.countInOn;
    s.metronomeLevel = engine.metronomeLevel;
    s.takesUncompressed = settings.takesUncompressed();
    s.version = ln::appInfo::version;
    s.hasMainMixPeaks = ! mainMixPeaks.empty();
    s.mainMixPeaks = mainMixPeaks;
    fillDeviceValues (s);
    fillBeatValues (s, now);
    fillProducerValues (s);
    fillTakeValues (s);
    fillSongValues (s);
    view.update (s);
}
