/*
 * Wraps JUCE's JACK and ALSA device types so that they appear under other names. A
 * RenamedDeviceType forwards its calls to the type it owns and wraps each device it creates in a
 * RenamedDevice, which forwards in the same way and reports its own destruction. Those reports
 * keep a count of devices in use, and with a rescan period that count starts and stops a timer
 * that looks for changed device lists. Changes found by the timer or announced by the wrapped type
 * reach the same listeners.
 */
#include "app/DeviceTypes.h"

namespace ln
{

namespace
{
// JUCE's device, under the type name of the type that made it. The device calls its callback
// with itself, so the audio path never goes through this.
class RenamedDevice : public juce::AudioIODevice
{
public:
    // The base class is initialised before the members, so d->getName() is read while d still
    // holds the device.
    RenamedDevice (std::unique_ptr<juce::AudioIODevice> d, const juce::String& typeName, std::function<void()> gone)
        : juce::AudioIODevice (d->getName(), typeName), device (std::move (d)), onGone (std::move (gone))
    {
    }

    ~RenamedDevice() override
    {
        // The wrapped device is destroyed before the owner is told, so the owner's count drops
        // only once the real device is gone.
        device.reset();
        onGone();
    }

    // Lets the owning type hand the wrapped type a device that it made itself.
    juce::AudioIODevice& inner() const { return *device; }

    juce::StringArray getOutputChannelNames() override { return device->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return device->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return device->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return device->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return device->getDefaultBufferSize(); }
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        return device->open (ins, outs, rate, size);
    }
    void close() override { device->close(); }
    bool isOpen() override { return device->isOpen(); }
    void start (juce::AudioIODeviceCallback* callback) override { device->start (callback); }
    void stop() override { device->stop(); }
    bool isPlaying() override { return device->isPlaying(); }
    juce::String getLastError() override { return device->getLastError(); }
    int getCurrentBufferSizeSamples() override { return device->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return device->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return device->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return device->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return device->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return device->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return device->getInputLatencyInSamples(); }
    bool hasControlPanel() const override { return device->hasControlPanel(); }
    bool showControlPanel() override { return device->showControlPanel(); }
    bool setAudioPreprocessingEnabled (bool on) override { return device->setAudioPreprocessingEnabled (on); }
    int getXRunCount() const noexcept override { return device->getXRunCount(); }

private:
    std::unique_ptr<juce::AudioIODevice> device;
    std::function<void()> onGone;
};

// Owns the wrapped type and stands in for it with the device manager. It must outlive the devices
// it creates, because each calls back into it when destroyed.
class RenamedDeviceType : public juce::AudioIODeviceType,
                          private juce::AudioIODeviceType::Listener,
                          private juce::Timer
{
public:
    RenamedDeviceType (std::unique_ptr<juce::AudioIODeviceType> t, const juce::String& name, int rescan)
        : juce::AudioIODeviceType (name), type (std::move (t)), rescanMs (rescan)
    {
        type->addListener (this);
    }

    // Runs before the members are destroyed, so the wrapped type still exists when the listener is
    // taken off.
    ~RenamedDeviceType() override { type->removeListener (this); }

    void scanForDevices() override { type->scanForDevices(); }
    juce::StringArray getDeviceNames (bool inputs) const override { return type->getDeviceNames (inputs); }
    int getDefaultDeviceIndex (bool forInput) const override { return type->getDefaultDeviceIndex (forInput); }
    bool hasSeparateInputsAndOutputs() const override { return type->hasSeparateInputsAndOutputs(); }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // The manager passes back the wrapper, which the wrapped type would not recognise as one
        // of its own devices, so it is unwrapped first. Any other device is passed on unchanged.
        auto* renamed = dynamic_cast<RenamedDevice*> (device);
        return type->getIndexOfDevice (renamed != nullptr ? &renamed->inner() : device, asInput);
    }

    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        std::unique_ptr<juce::AudioIODevice> device (type->createDevice (output, input));
        // Leaves before the count is touched, since no wrapper would exist to lower it again.
        if (device == nullptr)
            return nullptr;

        // Only while a device of this type is in use: a scan with no server behind it would
        // have the JACK library complain on stderr every time.
        if (rescanMs > 0 && devicesInUse++ == 0)
        {
            knownNames = allNames();
            startTimer (rescanMs);
        }
        return new RenamedDevice (std::move (device), getTypeName(), [this] {
            // Lowered before it is compared, so the timer stops when the last device goes (1 to
            // 0).
            if (rescanMs > 0 && --devicesInUse == 0)
                stopTimer();
        });
    }

private:
    // The manager listens to this object and not to the wrapped type, so the message has to be
    // passed on.
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    void timerCallback() override
    {
        // The name lists come from the last scan, so they are compared only after a new one.
        type->scanForDevices();
        auto names = allNames();
        if (names == knownNames)
            return;

        // Stored before the listeners are told; otherwise the next tick would report the same
        // change again.
        knownNames = std::move (names);
        callDeviceChangeListeners();
    }

    juce::StringArray allNames() const
    {
        auto names = type->getDeviceNames (false);
        // With outputs A and B and no inputs the list is A, B, empty; once B is an input instead
        // it is A, empty, B. Without the separator both would read A, B.
        names.add ({}); // keeps an output that became an input a change
        names.addArray (type->getDeviceNames (true));
        return names;
    }

    std::unique_ptr<juce::AudioIODeviceType> type;
    const int rescanMs;
    int devicesInUse = 0;
    juce::StringArray knownNames;
};

void addIfPresent (juce::AudioDeviceManager& manager, juce::AudioIODeviceType* type, const juce::String& name,
                   int rescanMs)
{
    // JUCE's create functions return null for a type that is not built in on this system.
    // Otherwise the raw pointer is owned from here on, first by the wrapper and through it by the
    // manager.
    if (type != nullptr)
        manager.addAudioDeviceType (renamedDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type), name, rescanMs));
}
} // namespace

std::unique_ptr<juce::AudioIODeviceType> renamedDeviceType (std::unique_ptr<juce::AudioIODeviceType> type,
                                                            const juce::String& name, int rescanMs)
{
    return std::make_unique<RenamedDeviceType> (std::move (type), name, rescanMs);
}

void addSystemDeviceTypes (juce::AudioDeviceManager& manager)
{
    addIfPresent (manager, juce::AudioIODeviceType::createAudioIODeviceType_JACK(), deviceTypeNames::jack, jackRescanMs);
    // A period of 0 means no timer: changes are passed on only when the ALSA type itself announces
    // them.
    addIfPresent (manager, juce::AudioIODeviceType::createAudioIODeviceType_ALSA(), deviceTypeNames::alsa, 0);
}

} // namespace ln
