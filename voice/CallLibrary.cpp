/*
 * Carries captured audio from an AudioSource to the sink its room has set, and ties a source to a
 * named track. The sink runs inside captureFrame, on the caller's thread, so a slow sink holds up
 * the capture.
 */
#include "voice/CallLibrary.h"

#include <utility>

namespace ln::call
{

AudioFrame::AudioFrame (std::vector<int16_t> frameSamples, int sampleRate, int numChannels, int samplesPerChannel)
    : samples (std::move (frameSamples)), rate (sampleRate), channels (numChannels), perChannel (samplesPerChannel)
{
}

AudioSource::AudioSource (int sampleRate, int numChannels, int) : rate (sampleRate), channels (numChannels) {}

bool AudioSource::captureFrame (const AudioFrame& frame, int)
{
    // Nothing is resampled or remixed here: a frame in another format is turned down.
    if (frame.sampleRate() != rate || frame.numChannels() != channels)
        return false;
    // Without a sink the frame is dropped, yet the result is still true.
    if (frameSink)
        frameSink (frame);
    return true;
}

void AudioSource::setSink (std::function<void (const AudioFrame&)> sink)
{
    frameSink = std::move (sink);
}

std::shared_ptr<LocalAudioTrack> LocalAudioTrack::createLocalAudioTrack (const std::string& name,
                                                                          std::shared_ptr<AudioSource> source)
{
    return std::make_shared<LocalAudioTrack> (name, std::move (source));
}

LocalAudioTrack::LocalAudioTrack (std::string name, std::shared_ptr<AudioSource> source)
    : trackName (std::move (name)), audioSource (std::move (source))
{
}

void LocalParticipant::publishTracks (const std::vector<std::shared_ptr<LocalAudioTrack>>& tracks,
                                      const TrackPublishOptions& options)
{
    // If publishTrack throws, the tracks before it stay published and the later ones aren't tried.
    for (const auto& track : tracks)
        publishTrack (track, options);
}

} // namespace ln::call
