/*
 * Gives the window the palette's paper colour and turns its close button into the application's
 * ordinary quit request.
 */
#include "app/MainWindow.h"

#include "ui/Palette.h"

MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, ln::paper::palette().paper, juce::DocumentWindow::allButtons, true)
{
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
