#include "ui/MainLayout.h"

#include <cmath>

namespace ln::layout
{
JoinColumns joinColumns (int width, int height)
{
    JoinColumns c;
    const int extra = (width - 784) / 2;
    c.leftW = extra < 149 ? extra + 352 : 500;
    c.rightW = extra < 197 ? extra + 304 : 500;
    c.splitX = (c.leftW - c.rightW) / 2 + width / 2;
    c.leftX = (c.splitX - c.leftW) / 2;
    c.rightX = c.splitX + (width - c.splitX - c.rightW) / 2;
    c.scale = juce::jlimit (1.0f, 1.3f, (float) (height - 80) / 480.0f);
    c.top = (int) std::floor (((float) height - 471.0f * c.scale) / 2.0f);
    return c;
}

JoinBounds joinBounds (const JoinColumns& c, const JoinWidths& w)
{
    JoinBounds b;
    const auto fieldWidth = c.leftW - 102;
    b.name = { c.leftX, c.y (164, 18), fieldWidth, 36 };
    b.code = { c.leftX, c.y (236, 20), fieldWidth, 40 };
    b.join = { c.leftX + c.leftW - 92, c.y (236, 20), 92, 40 };
    b.checkTiming = { c.rightX, c.y ((float) w.warningClass + 9, 9), 180, 18 };
    b.audio = { c.rightX, c.y ((float) w.warningClass + 37, 9), 180, 18 };
    b.quality = { c.rightX + c.rightW - w.quality - 2, c.y (216, 9), w.quality + 2, 18 };
    const auto card = c.y (307, 39);
    b.inviteJoin = { c.leftX + c.leftW - 92, card + 24, 80, 30 };
    b.notNow = { c.leftX + 16, card + 54, w.notNow + 4, 16 };
    b.stopInvites = { b.notNow.getRight() + 20, card + 54, w.stopInvites + 4, 16 };
    const auto accountY = c.y ((float) w.accountClass + 9, 9);
    b.account = { c.leftX, accountY, w.account + 4, 18 };
    b.signOut = { c.leftX + w.account + 28, accountY, 90, 18 };
    return b;
}

int widened (int width) { return width + juce::jmin (width - 784, 72); }

SessionBounds sessionBounds (int width, int height)
{
    SessionBounds b;
    const auto wide = widened (width);
    b.leave = { width - 86, 8, 70, 30 };
    b.record = { width - 116, 63, 100, 30 };
    b.mute = { b.record.getX() - 92, 63, 84, 30 };
    b.headphoneSlider = { 110, 119, 110, 30 };
    b.muteAll = { 234, 123, 80, 22 };
    b.metronome = { wide - 354, 123, 36, 22 };
    b.metronomeSlider = { wide - 308, 119, 86, 30 };
    b.countIn = { wide - 218, 122, 24, 24 };
    b.play = { 16, 167, 88, 30 };
    b.songView = { 0, 207, width, juce::jmax (height - 241, 242) };
    b.sessionAudio = { width - 152, height - 26, 136, 18 };
    b.sessionTiming = { b.sessionAudio.getX() - 120, height - 26, 104, 18 };
    return b;
}

Header header (float wordmarkEnd, float titleLimit, float titleTextWidth, float artistTextWidth, int pillTextWidth)
{
    Header h;
    const auto pillReserve = pillTextWidth > 0 ? (float) pillTextWidth + 50.0f : 0.0f;
    const auto width = juce::jmin (titleTextWidth + 2.0f, titleLimit - pillReserve - (wordmarkEnd + 12.0f));
    if (width >= artistTextWidth + 2.0f)
        h.titleWidth = width;
    h.pillX = wordmarkEnd + h.titleWidth + 26.0f;
    h.pillWidth = pillTextWidth > 0 ? (float) pillTextWidth + 36.0f : 0.0f;
    return h;
}
} // namespace ln::layout
