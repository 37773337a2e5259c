/*
 * Plays the producer's part in a session: it joins a room on the relay, streams the beat, answers
 * the artist's messages and obeys text commands. Commands from the start script, the relay and the
 * beat's schedule go through post to the message thread, where run carries them out. A binary
 * message goes from received through the dispatcher to a handler, which leaves what it learned in
 * heard; received then logs that. Room traffic uses one relay connection, and the relay's test
 * controls use a second, opened when first needed.
 */
#include "devstack/producer/Producer.h"

#include "engine/BeatMessage.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace devstack
{

namespace
{
    constexpr int rejoinDelayMs = 1000;

    std::vector<ln::wire::Track> defaultTracks()
    {
        return { { 0, "Drums", 0xd05040, false, false, 0.0f },
                 { 1, "Bass", 0x4080d0, false, false, 0.0f },
                 { 2, "Keys", 0x50b060, false, true, 0.0f } };
    }

    BeatSource sourceFor (const ProducerOptions& options)
    {
        if (! options.wav.has_value())
            return BeatSource::clickTrack();
        // An unreadable file ends in an exception, which leaves the constructor, rather than in a
        // silent change to the click track.
        if (auto source = BeatSource::fromWav (*options.wav))
            return std::move (*source);
        throw std::runtime_error ("cannot read the WAV file " + options.wav->getFullPathName().toStdString());
    }

    std::optional<BeatFormat> formatNamed (const juce::String& name)
    {
        if (name == "opus") return BeatFormat::opus;
        if (name == "rsp2") return BeatFormat::uncompressed;
        if (name == "rspf") return BeatFormat::flac;
        return std::nullopt;
    }

    bool isNumber (const juce::String& word)
    {
        // Accepts digits and dots after leading minus signs. The callers read a whole number from
        // the word, so "2.5" passes and counts as 2.
        return word.isNotEmpty() && word.trimCharactersAtStart ("-").containsOnly ("0123456789.");
    }

    void say (const juce::String& line) { std::cout << line << std::endl; }

    juce::var pieceFields (const ln::Piece& p)
    {
        // The cast gives juce::var a type it takes on every platform; int64_t may be a plain long,
        // which it has no constructor for.
        return makeObject ({ { "take", p.take }, { "start_sample", (juce::int64) p.startSample },
                             { "start_ppq", p.startPpq }, { "bar", p.bar }, { "bpm", p.bpm },
                             { "numerator", p.numerator }, { "denominator", p.denominator },
                             { "sample_rate", p.sampleRate }, { "channels", p.audio.getNumChannels() },
                             { "samples", p.length() } });
    }

    std::optional<ln::Piece> readPiece (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*> (data);
        // Whatever is not tagged RSP2 goes to the FLAC reader.
        return ln::readTag (data, size) == ln::tag::RSP2 ? ln::readUncompressedMessage (bytes, size)
                                                                    : ln::readFlacMessage (bytes, size);
    }
} // namespace

// The beat calls its first function with its own lock held, on the streaming thread or on the
// thread that stops it, so sendBeat must not call a method of the beat that locks. The second only
// posts, which moves due commands from the streaming thread to the message thread.
Producer::Producer (ProducerOptions optionsToUse)
    : options (std::move (optionsToUse)),
      log (options.log),
      takes (options.takesFolder),
      trackList (defaultTracks()),
      handlers (makeHandlers()),
      beat (sourceFor (options), options.tempo, options.bitrate,
            [this] (const juce::MemoryBlock& message) { sendBeat (message); },
            [this] (const juce::String& command) { post (command); })
{
    beat.setFormat (options.format);
    udpBeatOn = options.udpBeat;
    wsCopyOn = options.wsCopy;
    udp.answersAsks = options.askAgain;
    udp.allowDirect (options.direct);
    socket.onText = [this] (const juce::String& text) { receivedText (text); };
    socket.onBinary = [this] (const juce::MemoryBlock& message) { received (message); };
    // The beat is not stopped by a lost connection; it keeps its pace while the room is joined
    // again.
    socket.onLost = [this] (const juce::String& reason)
    {
        std::cerr << "lumenook-producer: connection lost: " << reason << std::endl;
        reconnectAfter (rejoinDelayMs);
    };
    // Without a voice address this stays null, so each use of it has to check first.
    if (options.voiceUrl.isNotEmpty())
        voice = std::make_unique<ProducerVoice> (options.voiceUrl.toStdString(), options.voiceToken, options.voiceRecording);
    // Posted and not run here, so the script starts once the message loop runs, after construction
    // has finished.
    for (const auto& command : options.script)
        post (command);
}

void Producer::connect()
{
    socket.open (options.relayUrl);
    // The first text on a new connection names the role and the room. The relay's answer arrives
    // in receivedText as "ok" or "error".
    socket.sendText (juce::JSON::toString (makeObject ({ { "role", "producer" }, { "room", options.code },
                                                         { "name", options.name } }), true));
}

void Producer::reconnectAfter (int milliseconds)
{
    // The timer holds a bare pointer to this object, which therefore has to outlive the delay.
    juce::Timer::callAfterDelay (milliseconds, [this] { connect(); });
}

void Producer::tellRelay (const juce::var& command)
{
    // The connection is kept for later commands, and the greeting is sent only when it is opened.
    if (! control.isOpen())
    {
        control.open (options.relayUrl);
        control.sendText (juce::JSON::toString (makeObject ({ { "control", "hello" } }), true));
    }
    control.sendText (juce::JSON::toString (command, true));
}

void Producer::dropArtist()
{
    // The relay's test control cuts the artist's connection without a close frame.
    tellRelay (makeObject ({ { "control", "drop" }, { "room", options.code }, { "role", "artist" } }));
}

void Producer::attackArtist (const juce::StringArray& words)
{
    // words: attack FILE [TIMES [PER_SECOND [text|padded-to BYTES]]]
    tellRelay (makeObject ({ { "control", "attack" }, { "room", options.code }, { "role", "artist" },
                             { "file", words[1] }, { "times", words[2].getIntValue() },
                             { "per_second", words[3].getIntValue() }, { "text", words[4] == "text" },
                             { "padded_to", words[4] == "padded-to" ? words[5].getLargeIntValue() : 0 } }));
}

void Producer::post (const juce::String& command)
{
    // The command is copied into the call and run later on the message thread, which makes post
    // usable from any thread. This object has to outlive the calls still queued.
    juce::MessageManager::callAsync ([this, command]
    {
        if (const auto why = run (command); why.isNotEmpty())
            std::cerr << "lumenook-producer: " << command << ": " << why << std::endl;
    });
}

void Producer::receivedText (const juce::String& text)
{
    const auto message = juce::JSON::parse (text);
    // The UDP side looks at each text first, and what it claims goes no further.
    if (receivedUdpText (message))
        return;
    if (message.hasProperty ("ok"))
    {
        startUdp (message["udp"]);
        // Packets sent before the room was joined may not have reached anyone, so the next Opus
        // message begins a stream that can be decoded from its start.
        beat.restartStream();
        say ("joined " + options.code);
    }
    else if (message.hasProperty ("error"))
    {
        std::cerr << "lumenook-producer: the relay refused: " << message["error"].toString() << std::endl;
    }
    else if (message.hasProperty ("peer"))
    {
        // A newly arrived artist needs a stream that starts.
        beat.restartStream();
        say (message["peer"] ? "artist here" : "artist gone");
    }
    else if (message.hasProperty ("command"))
    {
        // Queued like a script command, so it runs after this message has been dealt with.
        post (message["command"].toString());
    }
}

//==============================================================================
void Producer::received (const juce::MemoryBlock& message)
{
    const auto* data = message.getData();
    const auto size = message.getSize();
    const auto tag = tagText (data, size);
    // A message with the chosen tag goes back unchanged and is logged, but no handler sees it.
    if (tag == echoTag)
    {
        send (message);
        log.add (tag, makeObject ({ { "size", (int) size }, { "echoed", true } }));
        return;
    }

    // Cleared first, so a handler that records nothing, such as the one for a restart request,
    // yields a line with just time and tag instead of the previous message's fields.
    heard = makeObject ({});
    if (! ln::wire::dispatchArtistMessage (data, size, handlers))
        heard = makeObject ({ { "size", (int) size }, { "ignored", true } });
    // Has to come after the dispatch, which is what fills heard.
    log.add (tag, heard);
}

ln::wire::ArtistHandlers Producer::makeHandlers()
{
    // For messages that call for no action beyond being logged.
    const auto note = [this] (Fields fields) { heard = makeObject (fields); };

    ln::wire::ArtistHandlers h;
    h.onHello = [this] (const juce::String& code) { hello (code); };
    h.onArtistName = [note] (const juce::String& name) { note ({ { "name", name } }); };
    h.onPiece = [this] (const void* data, size_t size) { piece (data, size); };
    h.onNumbered = [this] (int32_t key, int32_t sequence, const void* inner, size_t innerSize)
    {
        numberedMessage (key, sequence, inner, innerSize);
    };
    h.onTakeEnd = [this] (int32_t take, int32_t piecesMade) { takeEnd (take, piecesMade); };
    h.onTransport = [this] (const ln::wire::TransportRequest& request) { transport (request); };
    h.onTrackMute = [this] (const ln::wire::TrackMute& mute) { trackMute (mute); };
    h.onQualityRequest = [note] (bool better) { note ({ { "better", better } }); };
    // Leaves heard empty; the tag in the log line says enough.
    h.onRestartRequest = [this] { beat.restartStream(); };
    h.onCondition = [note] (const ln::BeatQualityReport& r)
    {
        note ({ { "quality", r.quality }, { "delay_ms", r.delayMs }, { "cut_outs", r.cutOuts },
                { "cut_outs_at_most", r.cutOutsAtMost }, { "skipped_take", r.skippedTake },
                { "skipped_bar", r.skippedBar } });
    };
    return h;
}

void Producer::hello (const juce::String& sessionCode)
{
    // A code that differs from the room's is only recorded; the welcome goes out either way.
    heard = makeObject ({ { "code", sessionCode }, { "matches_room", sessionCode == options.code } });
    send (ln::wire::welcome());
    if (voice != nullptr)
        send (ln::wire::voiceRoom (options.voiceUrl, juce::String::fromUTF8 (options.voiceToken.c_str())));
    // Run directly and not posted, so that what these commands send follows the welcome at once.
    for (const auto& command : options.onWelcome)
        if (const auto why = run (command); why.isNotEmpty())
            std::cerr << "lumenook-producer: " << command << ": " << why << std::endl;
}

void Producer::numberedMessage (int32_t takeKey, int32_t sequence, const void* inner, size_t innerSize)
{
    // Set just while the inner message is handled: piece reads it to choose the number it
    // acknowledges. Left set, it would lend its number to a later piece that came without a
    // wrapper.
    wrappedSequence = sequence;
    heard = makeObject ({});
    // The inner message goes through the same handlers as a bare one, and they overwrite heard.
    if (! ln::wire::dispatchArtistMessage (inner, innerSize, handlers))
        heard = makeObject ({ { "size", (int) innerSize }, { "ignored", true } });
    wrappedSequence.reset();

    // The log line's own tag is that of the wrapper, so the inner tag is stored with the inner
    // fields before they are nested under "inner".
    heard.getDynamicObject()->setProperty ("tag", tagText (inner, innerSize));
    heard = makeObject ({ { "take_key", takeKey }, { "sequence", sequence }, { "inner", heard } });
}

void Producer::piece (const void* data, size_t size)
{
    auto taken = readPiece (data, size);
    // A piece that cannot be read, or whose take number is below 1, is logged as ignored, neither
    // kept nor acknowledged.
    if (! taken || taken->take < 1)
    {
        heard = makeObject ({ { "size", (int) size }, { "ignored", true } });
        return;
    }
    heard = pieceFields (*taken);
    // Once RSNT went out the artist numbers its pieces, and those numbers are what it matches.
    const auto position = numberedSent && wrappedSequence ? (int64_t) *wrappedSequence : taken->startSample;
    // Copied before the piece is moved into the store, as are the log fields above.
    const auto take = taken->take;
    takes.add (std::move (*taken));
    // A piece that starts at sample 96000 and arrives as number 7 is acknowledged with 7 once RSNT
    // was sent, and with 96000 before that or when it came without a wrapper.
    send (ln::wire::acknowledgement (take, position));
}

void Producer::takeEnd (int32_t take, int32_t piecesMade)
{
    heard = makeObject ({ { "take", take }, { "pieces", piecesMade } });
    // Logged but not answered, as in piece.
    if (take < 1)
        return;
    if (const auto file = takes.end (take))
    {
        heard.getDynamicObject()->setProperty ("file", file->getFullPathName());
        say ("take " + juce::String (take) + " written " + file->getFullPathName());
    }
    // Sent whether or not a file was written, with -1 where a piece's acknowledgement has its
    // position.
    send (ln::wire::acknowledgement (take, -1));
}

void Producer::transport (const ln::wire::TransportRequest& request)
{
    heard = makeObject ({ { "play", request.play }, { "second", request.second }, { "start_ppq", request.startPpq } });
    // heard is already set, so the request is logged on arrival even when it is applied later. The
    // timer keeps its own copy of the request.
    if (transportDelayMs <= 0)
        return applyTransport (request);
    juce::Timer::callAfterDelay (transportDelayMs, [this, request] { applyTransport (request); });
}

void Producer::applyTransport (const ln::wire::TransportRequest& request)
{
    // The second flag turns a play into a resume and a stop into a move of the start: a plain stop
    // leaves the position where it is, as a DAW's continue expects.
    const bool moves = request.play != request.second;
    // Stopping comes before moving because an Opus stop sends a last 20 ms and advances the
    // playhead by 960 samples; in the other order the new start would be off by that much. Playing
    // comes last, so the first message is already from the new position.
    if (! request.play)
        beat.stop();
    // A negative position asks for no move. At 120 bpm, 8 quarter notes move the playhead to
    // sample 192000.
    if (request.startPpq >= 0.0 && moves)
        beat.moveTo (options.tempo.sampleAtPpq (request.startPpq));
    if (request.play)
        beat.play();
    // Sent after the change, so the artist sees the resulting state, also when the request altered
    // nothing.
    send (trackState());
}

void Producer::trackMute (const ln::wire::TrackMute& mute)
{
    heard = makeObject ({ { "track_id", mute.trackId }, { "track_name", mute.trackName }, { "muted", mute.muted } });
    // An unknown id mutes nothing, yet the state is still sent. The mute is a flag in that state;
    // the beat's audio does not depend on it.
    for (auto& track : trackList)
        if (track.id == mute.trackId)
            track.muted = mute.muted;
    send (trackState());
}

juce::MemoryBlock Producer::trackState() const
{
    ln::wire::TracksState state;
    state.valid = true;
    state.muteAllowed = true;
    state.playing = beat.isPlaying();
    // In quarter notes, at the next sample to be rendered.
    state.position = options.tempo.ppqAt (beat.position());
    state.tracks = trackList;
    // Levels are not measured: a track shows 0.5 while the beat plays and it is not muted,
    // otherwise 0. They are set on the copy, so trackList keeps its own.
    for (auto& track : state.tracks)
        track.level = state.playing && ! track.muted ? 0.5f : 0.0f;
    return ln::wire::tracks (state);
}

//==============================================================================
juce::String Producer::run (const juce::String& command)
{
    // Quoted phrases stay whole: send RSSG "My Song" 2 gives four words. Empty words are removed
    // before the quotes are, so an argument written as "" survives.
    auto words = juce::StringArray::fromTokens (command, true);
    words.removeEmptyStrings();
    for (auto& word : words)
        word = word.unquoted();
    if (words.isEmpty())
        return {};

    const auto verb = words[0];
    // Empty when the command is a single word, and isNumber refuses that.
    const auto number = words[1];
    // Joins the words from the given index into the command to run later: "at 5000 jump 8"
    // schedules "jump 8". There must be more words than the index, which both users check.
    const auto rest = [&] (int from) { return juce::StringArray (words.begin() + from, words.size() - from).joinIntoString (" "); };

    if (verb == "play")
    {
        // The move happens even while the beat plays, and play then does nothing, so "play 8" acts
        // as a jump.
        if (isNumber (number))
            beat.moveToBar (number.getIntValue());
        const bool wasPlaying = beat.isPlaying();
        // Read before play, because the streaming thread may move the playhead as soon as play
        // returns its lock.
        const auto from = beat.position();
        const auto now = juce::Time::currentTimeMillis();
        const auto logNow = log.elapsedMs();
        beat.play();
        // Measurements time the beat from here: this sample goes out now, the rest at real-time pace.
        if (! wasPlaying)
            say ("playing from " + juce::String (from) + " at unix_ms " + juce::String (now) + " log_ms "
                 + juce::String (juce::roundToInt (logNow)));
    }
    else if (verb == "stop")
        beat.stop();
    else if (verb == "jump" && isNumber (number))
        beat.moveToBar (number.getIntValue());
    else if (verb == "stall" && isNumber (number))
        beat.stall (number.getIntValue());
    else if (verb == "drop" && isNumber (number))
    {
        // Closes the room connection on purpose and joins again after the given milliseconds, with
        // the beat still running.
        socket.close();
        reconnectAfter (number.getIntValue());
    }
    else if (verb == "restart")
        beat.restartStream();
    else if (verb == "format" && formatNamed (number))
        beat.setFormat (*formatNamed (number));
    else if (verb == "echo")
        echoTag = number;
    else if (verb == "send")
        return sendMessage (words);
    else if (verb == "at" && isNumber (number) && words.size() > 2)
        beat.scheduleAtBeatTime (number.getIntValue(), rest (2));
    else if (verb == "at-bar" && isNumber (number) && words.size() > 2)
        beat.scheduleAtBar (number.getIntValue(), rest (2));
    else if (verb == "answer-transport-after" && isNumber (number))
        transportDelayMs = number.getIntValue();
    else if (verb == "voice-click" && voice != nullptr)
        voice->click();
    else if (verb == "voice-signals" && voice != nullptr && (number == "tests" || number == "session" || number == "off"))
        voice->send (number == "tests" ? ProducerVoice::Signals::tests
                     : number == "session" ? ProducerVoice::Signals::session : ProducerVoice::Signals::off);
    else if (verb == "drop-artist")
        dropArtist();
    else if (verb == "attack" && words.size() > 1)
        attackArtist (words);
    else if (verb == "udp" || verb == "ask-again" || verb == "direct" || verb == "ws-copy")
        return runUdpCommand (verb, number == "on");
    else if (verb == "udp-attack" && words.size() == 4)
        return udp.attack (number, words[2].getIntValue(), words[3].getIntValue()) ? juce::String() : "not an attack";
    else if (verb == "quit")
        juce::MessageManager::getInstance()->stopDispatchLoop();
    else
        return "not a command";
    // An empty answer means the command was carried out; the callers print any other as the reason
    // it was not.
    return {};
}

juce::String Producer::sendMessage (const juce::StringArray& words)
{
    const auto tag = words[1];
    // Any word but "0" and "false" counts as on. A missing word would too, so the messages that
    // use the flag insist on one argument.
    const auto flag = words[2] != "0" && words[2] != "false";
    // Arguments after the verb and the tag: "send RSLP 0 16" has 2. Where a message needs a
    // certain number, any other falls through to the refusal at the end.
    const auto count = words.size() - 2;

    // RSNT sets numberedSent before it goes out, so a wrapped piece that comes in reply is already
    // acknowledged by its sequence number.
    if (tag == "RSWK")                      send (ln::wire::welcome());
    else if (tag == "RSFT")                 send (ln::wire::flacAccepted());
    else if (tag == "RSNT")                 { numberedSent = true; send (ln::wire::numberedAccepted()); }
    else if (tag == "RSRC" && count == 1)   send (ln::wire::recordControl (flag));
    else if (tag == "RSPS" && count == 1)   send (ln::wire::transportPermission (flag));
    else if (tag == "RSAI")                 send (ln::wire::producerIdentity (count >= 1 ? words[2] : options.name));
    else if (tag == "RSSG" && count == 2)   send (ln::wire::song (words[2], words[3]));
    else if (tag == "RSLP" && count == 2)   send (ln::wire::loop (words[2].getDoubleValue(), words[3].getDoubleValue()));
    else if (tag == "RSVI" && count == 2)   send (ln::wire::voiceRoom (words[2], words[3]));
    else if (tag == "RSTK")                 send (trackState());
    else if (tag == "RSAK" && count == 2)   send (ln::wire::acknowledgement (words[2].getIntValue(), words[3].getLargeIntValue()));
    else if (tag == "RSBE")                 send (ln::wire::beatEnd());
    else
        return "cannot send that";
    return {};
}

} // namespace devstack
