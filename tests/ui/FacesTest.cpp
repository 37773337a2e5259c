/*
 * Loads the fonts through Faces and checks the family and style each request yields, how long one
 * Faces object is shared, and how label text is measured. Faces::get() hands out shared ownership,
 * so every test keeps the returned pointer, or gives it to the look, for as long as it uses the
 * fonts.
 */
#include "ui/Faces.h"
#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct FaceCase
{
    const char* slot;
    std::function<juce::Font (const ln::paper::Faces&)> make;
    const char* family;
    const char* style;
};

void PrintTo (const FaceCase& c, std::ostream* out) { *out << c.slot; }

class EmbeddedFace : public ::testing::TestWithParam<FaceCase>
{
};

TEST_P (EmbeddedFace, LoadsWithItsFamilyAndStyle)
{
    // Held in a local because make() receives a plain reference, which does not keep the faces
    // alive.
    const auto faces = ln::paper::Faces::get();
    const auto typeface = GetParam().make (*faces).getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), GetParam().family);
    EXPECT_EQ (typeface->getStyle(), GetParam().style);
}

// The number picks the weight. Sans goes up to 3, Bold, whereas mono has SemiBold as its heaviest,
// so asking it for 3 gives the same face as 2.
INSTANTIATE_TEST_SUITE_P (
    Faces, EmbeddedFace,
    ::testing::Values (
        FaceCase { "sans0", [] (auto& f) { return f.sans (12.0f, 0); }, "IBM Plex Sans", "Regular" },
        FaceCase { "sans1", [] (auto& f) { return f.sans (12.0f, 1); }, "IBM Plex Sans", "Medium" },
        FaceCase { "sans2", [] (auto& f) { return f.sans (12.0f, 2); }, "IBM Plex Sans", "SemiBold" },
        FaceCase { "sans3", [] (auto& f) { return f.sans (12.0f, 3); }, "IBM Plex Sans", "Bold" },
        FaceCase { "mono0", [] (auto& f) { return f.mono (12.0f, 0); }, "IBM Plex Mono", "Regular" },
        FaceCase { "mono1", [] (auto& f) { return f.mono (12.0f, 1); }, "IBM Plex Mono", "Medium" },
        FaceCase { "mono2", [] (auto& f) { return f.mono (12.0f, 2); }, "IBM Plex Mono", "SemiBold" },
        FaceCase { "monoHeavierAsked", [] (auto& f) { return f.mono (12.0f, 3); }, "IBM Plex Mono", "SemiBold" },
        FaceCase { "script", [] (auto& f) { return f.script (34.0f); }, "Parisienne", "Regular" }),
    [] (const auto& info) { return std::string (info.param.slot); });

TEST (Faces, AreSharedWhileHeldAndMadeAgainAfterwards)
{
    auto first = ln::paper::Faces::get();
    EXPECT_EQ (ln::paper::Faces::get(), first);
    // A weak pointer watches the object without owning it. It expires on reset() provided nothing
    // else holds the faces, so get() must not keep an owning pointer of its own.
    const std::weak_ptr<const ln::paper::Faces> released = first;
    first.reset();
    EXPECT_TRUE (released.expired());
    EXPECT_NE (ln::paper::Faces::get(), nullptr);
}

TEST (Faces, LookAndFeelMakesSansRegularTheDefault)
{
    ln::paper::LookAndFeel look (ln::paper::Faces::get());
    // This font names no typeface, so the look's default is what gets resolved.
    const auto typeface = look.getTypefaceForFont (juce::Font (14.0f));
    EXPECT_EQ (typeface->getName(), "IBM Plex Sans");
    EXPECT_EQ (typeface->getStyle(), "Regular");
}

TEST (Faces, LabelStyleMeasuresTheUpperCasedText)
{
    const auto faces = ln::paper::Faces::get();
    EXPECT_FLOAT_EQ (faces->labelWidth ("Your name"), faces->labelFont().getStringWidthFloat ("YOUR NAME"));
    // The label font runs wider than plain mono at the same text, so measuring with that font
    // would reserve too little room.
    EXPECT_GT (faces->labelWidth ("Your name"), faces->mono (10.5f, 1).getStringWidthFloat ("YOUR NAME"));
}
} // namespace
