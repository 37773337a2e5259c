#include "app/ArtistApp.h"

START_JUCE_APPLICATION (ArtistApp)
