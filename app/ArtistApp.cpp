/*
 * Starts and ends the application: it installs the shared look-and-feel, builds the window around
 * a MainComponent and then listens for the desktop's dark mode. A change of mode sets the palette
 * first, since the look-and-feel, the window background and the content take their new colours
 * after it.
 */
#include "app/ArtistApp.h"

#include "session/MainComponent.h"
#include "ui/Palette.h"

namespace
{
constexpr int minimumWidth = 784, minimumHeight = 560, maximumSize = 8192;
}

void ArtistApp::initialise (const juce::String&)
{
    // Must come before the window is built, because MainWindow's constructor reads the palette's
    // paper colour.
    ln::paper::setDark (juce::Desktop::getInstance().isDarkModeActive());
    lookAndFeel = std::make_unique<ln::paper::LookAndFeel> (ln::paper::Faces::get());
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    auto window = std::make_unique<MainWindow> (getApplicationName());
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (new MainComponent(), true);
    window->setResizable (true, false);
    window->setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setVisible (true);

    mainWindow = std::move (window);
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
}

void ArtistApp::shutdown()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    // The window goes first, so none of its components is left to draw with the look-and-feel once
    // the default is cleared.
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void ArtistApp::darkModeSettingChanged()
{
    ln::paper::setDark (juce::Desktop::getInstance().isDarkModeActive());
    lookAndFeel->applyColours();
    if (mainWindow == nullptr)
        return;
    mainWindow->setBackgroundColour (ln::paper::palette().paper);
    if (auto* main = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
        main->paletteChanged();
}
