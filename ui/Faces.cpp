/*
 * Hands out fonts built on typefaces loaded from memory, which one shared Faces object holds.
 * Views take it through get and keep the pointer for as long as they draw; the font calls then
 * only pair a loaded face with a height. drawLabel and labelWidth use the same font and
 * upper-casing, so a label is measured as it will be drawn.
 */
#include "ui/Faces.h"

#include "PaperData.h"

#include <mutex>

namespace ln::paper
{
namespace
{
    juce::Typeface::Ptr load (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    juce::Font fontOn (const juce::Typeface::Ptr& face, float height) { return juce::Font (face).withHeight (height); }
} // namespace

std::shared_ptr<const Faces> Faces::get()
{
    static std::mutex lock;
    // Weak, so it does not keep the faces alive by itself: after the last holder is gone, the next
    // call loads them afresh. The lock stops two threads from each making a set.
    static std::weak_ptr<const Faces> shared;
    const std::lock_guard<std::mutex> guard (lock);
    auto faces = shared.lock();
    if (faces == nullptr)
    {
        faces = std::make_shared<Faces>();
        shared = faces;
    }
    return faces;
}

Faces::Faces()
    : sansFaces { load (PaperData::IBMPlexSansRegular_ttf, PaperData::IBMPlexSansRegular_ttfSize),
                  load (PaperData::IBMPlexSansMedium_ttf, PaperData::IBMPlexSansMedium_ttfSize),
                  load (PaperData::IBMPlexSansSemiBold_ttf, PaperData::IBMPlexSansSemiBold_ttfSize),
                  load (PaperData::IBMPlexSansBold_ttf, PaperData::IBMPlexSansBold_ttfSize) },
      monoFaces { load (PaperData::IBMPlexMonoRegular_ttf, PaperData::IBMPlexMonoRegular_ttfSize),
                  load (PaperData::IBMPlexMonoMedium_ttf, PaperData::IBMPlexMonoMedium_ttfSize),
                  load (PaperData::IBMPlexMonoSemiBold_ttf, PaperData::IBMPlexMonoSemiBold_ttfSize) },
      scriptFace (load (PaperData::ParisienneRegular_ttf, PaperData::ParisienneRegular_ttfSize))
{
}

juce::Typeface::Ptr Faces::sansTypeface (int weight) const
{
    // Weights out of range are clamped: 7 gives Bold and -1 gives Regular.
    return sansFaces[(size_t) juce::jlimit (0, (int) sansFaces.size() - 1, weight)];
}

juce::Font Faces::sans (float height, int weight) const { return fontOn (sansTypeface (weight), height); }

juce::Font Faces::mono (float height, int weight) const
{
    return fontOn (monoFaces[(size_t) juce::jlimit (0, (int) monoFaces.size() - 1, weight)], height);
}

juce::Font Faces::script (float height) const { return fontOn (scriptFace, height); }

juce::Font Faces::labelFont() const { return mono (10.5f, 1).withExtraKerningFactor (0.1f); }

juce::String Faces::labelText (const juce::String& text) { return text.toUpperCase(); }

float Faces::labelWidth (const juce::String& text) const { return labelFont().getStringWidthFloat (labelText (text)); }

void Faces::drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                       juce::Justification justification) const
{
    // No colour is set here, so the caller does that first. Text too long for the area ends in an
    // ellipsis.
    g.setFont (labelFont());
    g.drawText (labelText (text), area, justification, true);
}
} // namespace ln::paper
