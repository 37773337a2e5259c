/*
 * Declares the application object, which owns the look-and-feel and the main window and hears of
 * dark mode changes through a private base.
 */
#pragma once

#include "app/AppInfo.h"
#include "app/MainWindow.h"
#include "ui/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ArtistApp : public juce::JUCEApplication, private juce::DarkModeSettingListener
{
public:
    const juce::String getApplicationName() override { return ln::appInfo::name; }
    const juce::String getApplicationVersion() override { return ln::appInfo::version; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    // Quits without asking; the window's close button ends up here too.
    void systemRequestedQuit() override { quit(); }

private:
    void darkModeSettingChanged() override;

    // Declared first so that it outlives the window that draws with it.
    std::unique_ptr<ln::paper::LookAndFeel> lookAndFeel;
    // Null until initialise() has finished building the window, and again after shutdown().
    std::unique_ptr<MainWindow> mainWindow;
};
