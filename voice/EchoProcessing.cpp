// Compiled as C++20, which WebRTC's headers ask for; nothing else of the program includes them.
#include "voice/EchoProcessing.h"

#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/logging.h>

#include <mutex>
#include <vector>

namespace ln::call
{
namespace
{
    // WebRTC writes its progress to stderr unless told not to; the program keeps no log.
    void silenceWebRtcLogging()
    {
        // The log settings apply to the whole process, so creating further modules needn't repeat
        // them.
        static std::once_flag once;
        std::call_once (once, [] {
            rtc::LogMessage::LogToDebug (rtc::LS_NONE);
            rtc::LogMessage::SetLogToStderr (false);
        });
    }

    webrtc::AudioProcessing::Config configFor (const AudioProcessingModule::Options& options)
    {
        // Settings not named here keep WebRTC's defaults.
        webrtc::AudioProcessing::Config config;
        config.echo_canceller.enabled = options.echoCancellation;
        // Mobile mode would select WebRTC's simpler mobile canceller instead of AEC3.
        config.echo_canceller.mobile_mode = false;
        config.noise_suppression.enabled = options.noiseSuppression;
        config.high_pass_filter.enabled = options.highPassFilter;
        config.gain_controller1.enabled = options.autoGainControl;
        return config;
    }

    bool isTenMilliseconds (const AudioFrame& frame)
    {
        // WebRTC works on 10 ms at a time: 480 samples at 48000 Hz pass, since 480 * 100 = 48000,
        // while 960 don't. One channel is required because the stream configurations below are
        // built for mono.
        return frame.sampleRate() > 0 && frame.numChannels() == 1 && frame.samplesPerChannel() * 100 == frame.sampleRate();
    }

    // WebRTC's audio processing with AEC3, the echo canceller that finds the echo's delay itself.
    class Aec3Processing final : public AudioProcessingModule
    {
    public:
        // Creation can yield null, which is why both processing methods check the pointer before
        // use.
        explicit Aec3Processing (const Options& options)
            : apm (webrtc::AudioProcessingBuilder().SetConfig (configFor (options)).Create())
        {
        }

        void processReverseStream (const AudioFrame& frame) override
        {
            if (apm == nullptr || ! isTenMilliseconds (frame))
                return;
            const webrtc::StreamConfig stream (frame.sampleRate(), 1);
            // WebRTC insists on writing an output for the far end too. The frame is const and the
            // result isn't needed, so it goes to a scratch buffer that is reused between frames.
            reverseOut.resize ((size_t) frame.samplesPerChannel());
            apm->ProcessReverseStream (frame.data(), stream, stream, reverseOut.data());
        }

        void processStream (AudioFrame& frame) override
        {
            // A frame that doesn't qualify keeps its samples as they came, so the microphone
            // passes through unprocessed.
            if (apm == nullptr || ! isTenMilliseconds (frame))
                return;
            const webrtc::StreamConfig stream (frame.sampleRate(), 1);
            // Source and destination are the same buffer, so the caller finds the result in its
            // own frame. The echo is removed against what processReverseStream was given, so
            // playback has to be fed there as well.
            apm->ProcessStream (frame.data(), stream, stream, frame.data());
        }

    private:
        rtc::scoped_refptr<webrtc::AudioProcessing> apm;
        std::vector<int16_t> reverseOut;
    };
} // namespace

std::unique_ptr<AudioProcessingModule> createEchoProcessing (const AudioProcessingModule::Options& options)
{
    // Comes before the module is built, so that its creation is already quiet.
    silenceWebRtcLogging();
    return std::make_unique<Aec3Processing> (options);
}
} // namespace ln::call
