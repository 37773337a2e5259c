/*
 * Shows the page for joining a session: editors and buttons are child components, and the
 * captions, rows and notices are painted around them. It reads the owner's ViewState by reference
 * and never writes it; a click goes to the owner, and its outcome shows up with a later update.
 * update runs resized when the layout may have changed, which sets button texts, measures them and
 * places the controls, and then refreshes what can change without moving.
 */
#include "ui/JoinPage.h"

#include "ui/ArtistView.h"
#include "ui/LookAndFeel.h"
#include "ui/PageTools.h"
#include "ui/Palette.h"
#include "ui/StatusTexts.h"

namespace ln
{
namespace
{
    using pages::raise;
    using Variant = paper::ButtonVariant;

    const auto codePlaceholder = "XXXX-XXXX";
    const auto namePlaceholder = "Your name";

    // Each text names what accountAction does in the same state, so the two switches have to
    // change together.
    juce::String accountLabel (AccountState accountState)
    {
        switch (accountState)
        {
            case AccountState::signedOut: break;
            case AccountState::signingIn: return "Cancel";
            case AccountState::signedInWithoutKeepsake: return pages::utf8 ("Get Keepsake \xe2\x86\x92");
            case AccountState::signedInWithKeepsake: return pages::utf8 ("Your takes \xe2\x86\x92");
        }
        return "Sign in";
    }

    bool signedIn (AccountState accountState)
    {
        return accountState == AccountState::signedInWithoutKeepsake || accountState == AccountState::signedInWithKeepsake;
    }

    juce::String valueOrNone (const juce::String& value) { return value.isEmpty() ? juce::String ("none") : value; }
} // namespace

// Runs while the owner is still being constructed, since the page is one of its members. The
// reference may be stored, but the owner's sheets do not exist yet; the button lambdas reach them
// only once a button is pressed.
JoinPage::JoinPage (ArtistView& owner, const ViewState& viewState)
    : view (owner), state (viewState), faces (paper::Faces::get())
{
    // The page covers the whole view. Its bare area lets the mouse through while the controls
    // still take it, and so the view can show its tooltip over the wordmark.
    setInterceptsMouseClicks (false, true);
    setUpEditors();
    setUpButtons();
    for (auto* control : controls())
        addChildComponent (control);
}

// --- Construction

void JoinPage::setUpEditors()
{
    for (auto* editor : { &codeEditor, &nameEditor })
    {
        editor->setJustification (juce::Justification::centredLeft);
        editor->setIndents (0, 6);
    }
    codeEditor.setFont (faces->mono (19.0f, 1));
    codeEditor.setTitle ("Code from your producer");
    codeEditor.onReturnKey = [this] {
        // While connecting, joinOrCancel would cancel. Return is ignored then, so a second press
        // can't drop the attempt that the first one began.
        if (! state.connecting)
            joinOrCancel();
    };
    nameEditor.setFont (faces->sans (16.0f, 0));
    nameEditor.setInputRestrictions (40);
    nameEditor.setTitle ("Your name");
    nameEditor.onTextChange = [this] { raise (view.onNameChanged, nameEditor.getText()); };
    nameEditor.onReturnKey = [this] { codeEditor.grabKeyboardFocus(); };
    showPlaceholders();
}

void JoinPage::showPlaceholders()
{
    // The colour is stored with the text at this moment, so paletteChanged has to call this again.
    codeEditor.setTextToShowWhenEmpty (codePlaceholder, paper::palette().inkFaint);
    nameEditor.setTextToShowWhenEmpty (namePlaceholder, paper::palette().inkFaint);
}

void JoinPage::setUpButtons()
{
    pages::setUp ({
        { inviteJoinButton, "Join", Variant::accent, [this] { raise (view.onAcceptInvite); } },
        { notNowButton, "Not now", Variant::link, [this] { raise (view.onDismissInvite); } },
        { stopInvitesButton, "Stop invites", Variant::link, [this] { raise (view.onStopInvites); } },
        { joinButton, "Join", Variant::solid, [this] { joinOrCancel(); } },
        { checkTimingButton, "Check timing", Variant::link, [this] { view.openLatencySheet(); } },
        { audioButton, pages::utf8 ("Mic & speakers \xe2\x86\x92"), Variant::link, [this] { raise (view.onAudioSettings); } },
        { qualityButton, "Lossless (FLAC)", Variant::link, [this] { showTakeQualityMenu(); } },
        { accountButton, accountLabel (AccountState::signedOut), Variant::link, [this] { accountAction(); } },
        { signOutButton, "Sign out", Variant::link, [this] { raise (view.onSignOut); } },
    });
    stopInvitesButton.setTooltip (
        "No more invites from this producer, unless you join one of their sessions with a code again.");
    qualityButton.setTitle ("Takes sent");
}

std::vector<juce::Component*> JoinPage::controls()
{
    // The constructor adds exactly these as children, and resized passes them on as the full list
    // to choose from. A new control must be listed here to appear at all.
    return { &codeEditor,        &nameEditor,  &inviteJoinButton, &notNowButton,  &stopInvitesButton,
             &joinButton,        &checkTimingButton, &audioButton, &qualityButton, &accountButton,
             &signOutButton };
}

// --- Actions

void JoinPage::joinOrCancel()
{
    // One button does both jobs. The code goes out as typed, even when empty; nothing is checked
    // here.
    if (state.connecting)
        raise (view.onLeave);
    else
        raise (view.onJoinCode, codeEditor.getText());
}

void JoinPage::accountAction()
{
    switch (state.accountState)
    {
        case AccountState::signedOut: raise (view.onSignIn); break;
        case AccountState::signingIn: raise (view.onCancelSignIn); break;
        case AccountState::signedInWithoutKeepsake: raise (view.onCloudPage); break;
        case AccountState::signedInWithKeepsake:
            if (! state.inSession)
                view.showTakesSheet (true);
            break;
    }
}

void JoinPage::showTakeQualityMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader ("Both keep every detail. Uncompressed uses twice the data");
    // The ids start at 1 because a dismissed menu returns 0, which must leave the setting alone.
    // Choosing item 2 raises onTakeQuality with true, item 1 with false.
    menu.addItem (1, "Lossless FLAC, 24-bit (about 0.7 Mbps)", true, ! state.takesUncompressed);
    menu.addItem (2, "Uncompressed, 32-bit float (about 1.5 Mbps)", true, state.takesUncompressed);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&qualityButton),
                        [page = SafePointer<JoinPage> (this)] (int chosen) {
                            if (page != nullptr && chosen != 0)
                                raise (page->view.onTakeQuality, chosen == 2);
                        });
}

// --- Update

bool JoinPage::inviteShown() const { return ! state.inSession && state.inviteFrom.isNotEmpty() && ! state.connecting; }

void JoinPage::update (bool relayout)
{
    // A text can outgrow its column without a page change, for instance when the headphone warning
    // gets longer, so the widths are checked on each call.
    if (relayout || widthClassesChanged())
        resized();
    // An invite can arrive without a relayout, because the view does not count inviteFrom or
    // connecting as a page change. Its buttons are therefore set each time.
    for (auto* button : { &inviteJoinButton, &notNowButton, &stopInvitesButton })
        button->setVisible (inviteShown());
    joinButton.setButtonText (state.connecting ? "Cancel" : "Join");
    paper::setVariant (joinButton, state.connecting ? Variant::plain : Variant::solid);
    checkTimingButton.setEnabled (! state.timingRunning);
}

void JoinPage::showCode (const juce::String& displayedCode) { codeEditor.setText (displayedCode, false); }

// The false keeps the editor from announcing the change, so a name set by the controller is not
// raised back to it through onNameChanged.
void JoinPage::showName (const juce::String& name) { nameEditor.setText (name, false); }

void JoinPage::paletteChanged()
{
    showPlaceholders();
    // Text already in an editor keeps the colour it was entered with, so it has to be recoloured
    // explicitly.
    for (auto* editor : { &codeEditor, &nameEditor })
        editor->applyColourToAllText (paper::palette().ink);
}

// --- Layout

layout::JoinWidths JoinPage::joinWidths()
{
    const auto columns = layout::joinColumns (getWidth(), getHeight());
    const auto wrapFont = faces->sans (12.0f, 0);
    const auto linkFont = faces->mono (11.0f, 1).withExtraKerningFactor (0.06f);
    const auto wraps = [&wrapFont] (const status::Line& line, int width) {
        return wrapFont.getStringWidthFloat (line.text) > (float) width;
    };
    layout::JoinWidths w;
    w.warningClass = wraps (status::headphoneWarning (state), columns.rightW) ? 294 : 276;
    w.accountClass = wraps (status::accountLine (state), columns.leftW) ? 446 : 428;
    w.quality = pages::widthOf (getLookAndFeel().getTextButtonFont (qualityButton, 18),
                                qualityButton.getButtonText().toUpperCase());
    w.notNow = pages::widthOf (linkFont, "NOT NOW");
    w.stopInvites = pages::widthOf (linkFont, "STOP INVITES");
    w.account = pages::widthOf (linkFont, accountButton.getButtonText().toUpperCase());
    return w;
}

bool JoinPage::widthClassesChanged()
{
    const auto w = joinWidths();
    return w.warningClass != warningClass || w.accountClass != accountClass;
}

void JoinPage::resized()
{
    // The texts are set before joinWidths, which measures them as they stand on the buttons. The
    // other way round, the buttons would be placed by the widths of the old texts.
    qualityButton.setButtonText (state.takesUncompressed ? "Uncompressed" : "Lossless (FLAC)");
    accountButton.setButtonText (accountLabel (state.accountState));
    const auto w = joinWidths();
    // Kept for widthClassesChanged to compare with, so that an update lays out again only when a
    // line starts or stops wrapping.
    warningClass = w.warningClass;
    accountClass = w.accountClass;
    const auto b = layout::joinBounds (layout::joinColumns (getWidth(), getHeight()), w);
    pages::place ({
        { &nameEditor, b.name },         { &codeEditor, b.code },       { &joinButton, b.join },
        { &checkTimingButton, b.checkTiming }, { &audioButton, b.audio }, { &qualityButton, b.quality },
        { &inviteJoinButton, b.inviteJoin }, { &notNowButton, b.notNow }, { &stopInvitesButton, b.stopInvites },
        { &accountButton, b.account },   { &signOutButton, b.signOut },
    });
    pages::showOnly (controls(), shownControls());
}

std::vector<juce::Component*> JoinPage::shownControls()
{
    std::vector<juce::Component*> shown { &nameEditor,  &codeEditor,    &joinButton,   &checkTimingButton,
                                          &audioButton, &accountButton, &qualityButton };
    // Both signed-in states qualify. signingIn does not: its account button already reads Cancel.
    if (signedIn (state.accountState))
        shown.push_back (&signOutButton);
    if (inviteShown())
        shown.insert (shown.end(), { &inviteJoinButton, &notNowButton, &stopInvitesButton });
    return shown;
}

// --- Painting

void JoinPage::paint (juce::Graphics& g)
{
    // Nothing is filled here, as the owner has painted the background before its child. drawLabel
    // uses the colour set last, hence the setColour before labels that differ.
    const auto& p = paper::palette();
    const auto d = layout::joinDrawing (getWidth(), getHeight());
    g.setColour (p.inkSoft);
    faces->drawLabel (g, status::joinHeader (state), d.headerStatus, juce::Justification::centredRight);
    g.setColour (p.ink);
    g.fillRect (d.divider);
    g.fillRect (d.footerRule);
    g.setColour (p.inkSoft);
    faces->drawLabel (g, status::joinFooter(), d.footer, juce::Justification::centredLeft);
    g.setColour (p.inkFaint);
    faces->drawLabel (g, "Version " + state.version, d.version, juce::Justification::centredRight);
    drawLeftColumn (g, d);
    drawRightColumn (g, d);
}

void JoinPage::drawLeftColumn (juce::Graphics& g, const layout::JoinDrawing& d) const
{
    const auto& p = paper::palette();
    g.setColour (p.ink);
    g.setFont (faces->script (d.headingSize));
    g.drawText ("Join a session", d.heading, juce::Justification::centredLeft, true);
    g.setColour (p.inkSoft);
    faces->drawLabel (g, "Your name", d.nameCaption, juce::Justification::centredLeft);
    faces->drawLabel (g, "Code from your producer", d.codeCaption, juce::Justification::centredLeft);
    drawInviteOrNotice (g, d);

    g.setColour (p.rule);
    g.fillRect (d.accountRule);
    g.setColour (p.inkSoft);
    faces->drawLabel (g, status::accountCaption (state), d.accountCaption, juce::Justification::centredLeft);
    const auto account = status::accountLine (state);
    g.setColour (account.warning ? p.signal : p.inkSoft);
    // The same font as in joinWidths, which decides there whether this line wraps. At most two
    // lines are drawn, and the scale of 1.0 keeps the text from being squeezed narrower.
    g.setFont (faces->sans (12.0f, 0));
    g.drawFittedText (account.text, d.accountLine, juce::Justification::topLeft, 2, 1.0f);
}

void JoinPage::drawInviteOrNotice (juce::Graphics& g, const layout::JoinDrawing& d) const
{
    const auto& p = paper::palette();
    // An invite takes the place of a notice, which shows again, if still set, once the invite
    // goes; with neither, the area stays blank. The invite buttons depend on the same inviteShown,
    // so the card and its buttons belong to the same state.
    if (inviteShown())
    {
        g.setColour (p.ink);
        g.drawRect (d.inviteCard, 1);
        g.setColour (p.signal);
        g.fillRect (d.inviteStripe);
        faces->drawLabel (g, "Session invite from", d.inviteCaption, juce::Justification::centredLeft);
        g.setColour (p.ink);
        g.setFont (faces->sans (15.0f, 2));
        g.drawFittedText (state.inviteFrom, d.inviteName, juce::Justification::centredLeft, 1);
    }
    else if (state.notice.isNotEmpty())
    {
        g.setColour (p.signal);
        g.fillRect (d.noticeBar);
        g.setColour (p.ink);
        g.setFont (faces->sans (12.5f, 0));
        g.drawFittedText (state.notice, d.notice, juce::Justification::centredLeft, 2, 1.0f);
    }
}

void JoinPage::drawRightColumn (juce::Graphics& g, const layout::JoinDrawing& d) const
{
    const auto& p = paper::palette();
    g.setColour (p.inkSoft);
    faces->drawLabel (g, "Before you join", d.beforeYouJoinCaption, juce::Justification::centredLeft);

    // Read by position in d.rows, so the order must match the layout's and there must be an entry
    // for each of its rows.
    const std::pair<const char*, juce::String> rows[] = {
        { "Mic", valueOrNone (state.micName) },
        { "Headphones", valueOrNone (state.headphonesName) },
        { "Timing", valueOrNone (state.timingText) },
        { "Takes sent", {} },   // the quality button sits there
    };
    for (size_t i = 0; i < d.rows.size(); ++i)
    {
        const auto& row = d.rows[i];
        g.setColour (p.ink);
        g.setFont (faces->sans (13.0f, 0));
        g.drawText (rows[i].first, row.label, juce::Justification::centredLeft, true);
        g.setFont (faces->mono (11.5f, 1));
        g.drawText (rows[i].second, row.value, juce::Justification::centredRight, true);
        g.setColour (p.rule);
        g.fillRect (row.rule);
    }

    const auto warning = status::headphoneWarning (state);
    // The line is drawn even when it is no warning, then in the softer colour.
    g.setColour (warning.warning ? p.signal : p.inkSoft);
    g.setFont (faces->sans (12.0f, 0));
    g.drawFittedText (warning.text, d.headphoneWarning, juce::Justification::topLeft, 2, 1.0f);
}
} // namespace ln
