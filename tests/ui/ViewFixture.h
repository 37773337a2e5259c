/*
 * Gives the UI tests a main view they can drive like a user. A test changes the state through
 * show(), finds controls by their text or place, and clicks them with click(), which runs the
 * message loop before it returns.
 */
#pragma once

#include "tests/support/MessageLoop.h"
#include "ui/ArtistView.h"
#include "ui/MainLayout.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace uitest
{
// A main view at its first size, with the controls it shows found by where they sit in the view.
class MainView : public ::testing::Test
{
protected:
    // The palette is shared by the whole process, so a test that turns it dark would otherwise
    // pass that on to the next one.
    void TearDown() override { ln::paper::setDark (false); }

    void show (const std::function<void (ln::ViewState&)>& change)
    {
        change (state);
        view.update (state);
    }

    // Lets the messages buttons and editors post to themselves arrive; they come before this one.
    static void drain()
    {
        // Messages are delivered in the order they were posted, so once this one has run, those
        // posted earlier have too. Messages that they post in turn may still be waiting.
        bool done = false;
        juce::MessageManager::callAsync ([&done] { done = true; });
        ASSERT_TRUE (lntest::runUntil ([&done] { return done; }));
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        drain();
    }

    // Every control shown, on whichever page, inside whatever holds it.
    std::vector<juce::Component*> shownControls()
    {
        std::vector<juce::Component*> found;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
                if (child->isVisible())
                {
                    // A parent comes before its children. A hidden one is left out with all it
                    // holds, since isVisible tells only about the component itself and not its
                    // parents.
                    found.push_back (child);
                    visit (*child);
                }
        };
        visit (view);
        return found;
    }

    juce::Rectangle<int> boundsInView (juce::Component& control)
    {
        // getBounds is relative to the parent, so the area is converted from there: a control at
        // (10, 5) in a panel at (0, 46) gives (10, 51).
        return view.getLocalArea (control.getParentComponent(), control.getBounds());
    }

    // The bounds must match exactly. If several controls fit, the first one visited is returned;
    // if none does, null.
    template <typename Type>
    Type* childAt (juce::Rectangle<int> bounds)
    {
        for (auto* child : shownControls())
            if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && boundsInView (*child) == bounds)
                return typed;
        return nullptr;
    }

    juce::TextButton* button (const juce::String& text)
    {
        for (auto* child : shownControls())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    }

    // Needs the join page on show, as the editor is looked for at the place the layout gives its
    // code field.
    juce::TextEditor& codeEditor()
    {
        auto* editor = childAt<juce::TextEditor> (joinBounds().code);
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    // Asks the layout code with the view's current size, so tests needn't repeat its numbers.
    ln::layout::JoinBounds joinBounds() const
    {
        return ln::layout::joinBounds (ln::layout::joinColumns (view.getWidth(), view.getHeight()), {});
    }

    ln::layout::SessionBounds sessionBounds() const
    {
        return ln::layout::sessionBounds (view.getWidth(), view.getHeight());
    }

    ln::ArtistView view;
    ln::ViewState state;
};
} // namespace uitest
