/*
 * Ties the audio engine, the relay connection, the cloud services and the view together for one
 * artist's program. The wire methods connect callbacks, so events from the relay, the producer
 * link and the view land in methods here, while the timer moves the slower work along and ends by
 * pushing a new view state. What a step does often depends on mode, which tells live, cloud and
 * idle apart. Members are built in the order they are declared and destroyed in reverse, and many
 * take an earlier member in their constructor, so their order is part of the design.
 */
#pragma once

#include "account/AccountClient.h"
#include "app/AudioDevices.h"
#include "app/SettingsStore.h"
#include "engine/BeatCondition.h"
#include "engine/Engine.h"
#include "engine/VoiceBridge.h"
#include "relay/RelayClient.h"
#include "session/BeatIntake.h"
#include "session/BoothLookup.h"
#include "session/CloudBackupSteps.h"
#include "session/CloudSession.h"
#include "session/CloudTakeActions.h"
#include "session/Invites.h"
#include "session/ProducerLink.h"
#include "session/SessionRules.h"
#include "session/SessionSongs.h"
#include "session/StatsSteps.h"
#include "session/TakeRecorder.h"
#include "session/TransportControl.h"
#include "session/UdpSteps.h"
#include "session/ViewStateBuilder.h"
#include "session/VoiceCall.h"
#include "takes/BoothTakeSender.h"
#include "takes/PieceQueue.h"
#include "takes/SongChoice.h"
#include "transport/BeatUdpReceiver.h"
#include "ui/ArtistView.h"
#include "ui/ViewValues.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The controller: owns every long-lived object of a running program, wires them together and runs
// the 20-per-second tick. The rules each step applies live in classes of their own.
class MainComponent : public juce::Component, private juce::Timer, private juce::ChangeListener
{
public:
    MainComponent();
    ~MainComponent() override;

    void connect (const juce::String& code);
    void leave();
    void toggleRecording();
    void useSong (ln::Songs::Song song, bool renamable);
    void nameSong (const juce::String& name);
    void openAudio (bool micAllowed);

    // The desktop switched between light and dark.
    void paletteChanged();

    void resized() override;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void wireRelay();
    void wireProducer();
    void wireView();
    void wireTransport();
    void wireTakes();
    void wireSongs();
    void wireAccount();
    void wireCloudTakes();
    // Asked afresh at each use: the tick passes the answer to the backup both on its regular step
    // and when a take has just been saved.
    bool backupBlocked() const;
    void applyStoredSettings();
    void wireUdp();

    void startLiveSession();
    void startCloudSession (const ln::BoothAnswer& answer);
    void resetSessionState();
    void applyBoothAnswer (const juce::String& code, const ln::BoothAnswer& answer);
    // The tick passes two empty strings when the wait after the producer's first welcome has run
    // out.
    void decideSong (const juce::String& key, const juce::String& name);
    void moveSessionTakesTo (const ln::Songs::Song& song);
    void whenNoTake (std::function<void()> songChoice);

    void handleRelayError (const juce::String& message, bool fatal);
    void sendToProducer (const juce::MemoryBlock& message);
    void requestTransport (bool play);
    void chooseStartBar (int bar);
    void playStoredBeat();
    void stopStoredBeat();
    ln::wire::TakePieceFormat pieceFormat() const;

    void listenBack (int entryIndex);
    void stopListening();
    void startTimingCheck (bool clapMode);
    void saveFinishedTimingCheck();
    void feedLatency();
    void rejoinIfDown();
    void pollInvites();
    void refreshAccountWhenDue();
    void decideSongWhenDue (double nowMs);
    void drawMainMixPeaks();
    void sendPieces();
    void reportBeatCondition (double nowMs);
    void setBeatCushion();
    void adaptBeatQuality();
    void pushViewState (double nowMs);
    ln::ViewInputs viewInputs (double nowMs) const;
    void fillDeviceInputs (ln::ViewInputs& in) const;
    void fillProducerInputs (ln::ViewInputs& in) const;
    void fillTakeInputs (ln::ViewInputs& in) const;
    void fillAccountInputs (ln::ViewInputs& in) const;
    void fillSongValues (ln::ViewState& s) const;
    void fillTakeLanes (ln::ViewState& s) const;
    void fillCloudTakes (ln::ViewState& s) const;
    bool isIdle() const { return mode == ln::SessionMode::idle; }

    juce::AudioDeviceManager deviceManager;
    // Built before engine and voice, which are both constructed with it and so share one bridge.
    ln::VoiceBridge voiceBridge { "producer" };
    Engine engine { voiceBridge };
    ln::SettingsStore settings;

    // The notices come before audioDevices, invites and takes because each of those is handed one
    // of them when it is built.
    juce::String sessionCode, sessionNotice, audioNotice, timingNotice, takeNotice, artistName;
    bool timingFailed = false;
    int listeningTo = -1;   // the pass heard back, as the lanes count their entries
    ln::AudioDevices audioDevices { deviceManager, settings, audioNotice };

    ln::BeatUdpReceiver udpReceiver;
    ln::BeatIntake beat { engine.beatBuffer, engine.deviceRate };
    ln::BeatCondition beatCondition;

    ln::SessionMode mode = ln::SessionMode::idle;
    ln::SessionLoading loading;
    // Latched by the tick once a live session has been welcomed. The tick does not set it back
    // when the welcome is lost.
    bool established = false;
    ln::RejoinSchedule rejoin;
    ln::BeatQualityControl beatQuality;
    ln::UdpCounterSteps udpCounters;

    ln::MainMix mainMix;
    ln::TrackLevelHistory trackLevels;
    // Told of beat starts by drawMainMixPeaks and run in pushViewState. A cloud session takes its
    // start from cloud instead.
    ln::PlaybackStart playbackStart;

    ln::AccountClient account { settings, "artist" };
    ln::Invites invites { account, sessionNotice };

    ln::CloudSession cloud;

    // Its takes folder is the root for cloudSync, takes and boothTakes, so it has to exist before
    // them.
    ln::Songs songs { ln::Songs::defaultTakesFolder() };
    ln::CloudSync cloudSync { account, songs.takesFolder() };
    ln::CloudBackupSteps backup { cloudSync, account };
    ln::SongChoice songChoice { songs };
    ln::TransportControl transport;

    // Turns false when the controller starts to die, so late results do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    // One worker thread, shared by cloudTakes and boothTakes, so jobs they put here run one after
    // another.
    juce::ThreadPool pool { 1 };
    ln::VoiceCall voice { voiceBridge, ln::call::defaultCallLibrary() };
    ln::CloudTakeActions cloudTakes { cloudSync, engine, pool };

    // The song sheet: closed, offering the song used before with this session, or asking for a name.
    ln::SongSheetMode songSheetMode = ln::SongSheetMode::closed;
    // A song chosen while a take records waits for the take to end; a later choice replaces it.
    std::function<void()> deferredSongChoice;

    ln::PieceQueue pieceQueue;
    // The piece format is a callback because what the producer accepts is learned during a session
    // and cleared for the next. Members declared below, such as producer, do not exist yet while
    // this one is being built.
    ln::TakeRecorder takes { engine, songChoice, pieceQueue, ln::toSendFolderOf (songs.takesFolder()), takeNotice,
                             [this] { return pieceFormat(); } };
    // Gets the same folder as takes does; change both together.
    ln::BoothTakeSender boothTakes { ln::toSendFolderOf (songs.takesFolder()), pool };

    ln::ArtistView view;
    ln::RelayClient relay { "artist" };
    ln::ProducerLink producer { relay };
    ln::StatsReporter stats { { beat, udpReceiver, engine, pieceQueue, settings, audioDevices, voiceBridge },
                              [this] (const juce::String& message) { relay.webSocket.sendText (message); } };

    // Counts timer calls. Slower steps run when it divides evenly by their interval.
    int ticks = 0;
    ln::values::MeterLevel micMeter;

    // Lets a late invite answer find out that the controller is gone, since a weak reference reads
    // as null after destruction.
    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
