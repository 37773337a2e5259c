// Cost of painting the song view in a long session: 1280 x 800, 40 takes of 3 passes each over a
// 200-bar song, the main mix and three producer tracks, scrolled to the middle of the song while
// it plays. Prints the median time of one whole paint (the view and its lanes) in milliseconds.

#include "bench/Metric.h"
#include "ui/LookAndFeel.h"
#include "ui/SongView.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    constexpr int width = 1280;
    constexpr int height = 800;
    constexpr int takes = 40;
    constexpr int passesPerTake = 3;
    constexpr double songQuarters = 200 * 4.0;
    constexpr int warmUpPaints = 20;
    constexpr int measuredPaints = 300;

    // Dense peaks, as the capture makes them: one level for every 1/24 of a quarter note.
    ln::PeakMap sungPhrase (double fromPpq, double toPpq, float loudest, int seed)
    {
        // The range is half-open, from the first tick up to but not including the last, so 0 to
        // 800 quarters gives 800 * 24 = 19200 entries. Ticks rise, so the end hint lets the map
        // append without a search.
        ln::PeakMap peaks;
        const auto last = (int) (toPpq * ln::peakTicksPerQuarter);
        for (auto tick = (int) (fromPpq * ln::peakTicksPerQuarter); tick < last; ++tick)
            peaks.emplace_hint (peaks.end(), tick,
                                loudest * (0.3f + 0.7f * (float) std::abs (std::sin ((tick + seed) * 0.11) * std::sin (tick * 0.017))));
        return peaks;
    }

    ln::ViewState longSession()
    {
        ln::ViewState s;
        s.inSession = true;
        s.canControlPlayback = true;
        s.playing = true;
        s.bpm = 92.0;
        // Puts the playhead at 401.5 quarters. The loop then runs from 395.5 to 411.5, so the
        // playhead lies inside it.
        s.currentPpq = songQuarters / 2.0 + 1.5;
        s.startPpq = 64.0;
        s.loopStartPpq = s.currentPpq - 6.0;
        s.loopLengthPpq = 16.0;
        s.songName = "Night Drive";
        s.hasMainMixPeaks = true;
        // The mix and the producer tracks have peaks only up to the playhead, while the passes
        // below cover the whole song.
        s.mainMixPeaks = sungPhrase (0.0, s.currentPpq, 0.9f, 0);
        // Gives 120 passes with 19200 peaks apiece. The seed take * 7 + pass differs for all of
        // them, since pass stays below 7, so no two passes are built from the same seed.
        for (int take = 1; take <= takes; ++take)
            for (int pass = 1; pass <= passesPerTake; ++pass)
                s.takes.push_back ({ take, pass, sungPhrase (0.0, songQuarters, 0.1f + 0.02f * (float) pass, take * 7 + pass),
                                     { { 0.0, songQuarters } }, 0.1f + 0.02f * (float) pass });
        s.listenTakeIndex = -1;
        s.tracks = { { 1, "Drums", 0xd9643a, false }, { 2, "Bass", 0x3a7bd9, true }, { 3, "Keys", 0x55a868, false } };
        // Peaks are stored under the track's name, so two tracks sharing a name would share one
        // entry. The id serves as the seed.
        for (const auto& track : s.tracks)
            s.trackPeaks[track.name] = sungPhrase (0.0, s.currentPpq, 0.6f, track.id);
        s.muteAllowed = true;
        return s;
    }

    double medianPaintMs (ln::SongView& view)
    {
        juce::Image canvas (juce::Image::ARGB, width, height, true);
        juce::Graphics g (canvas);
        // These paints go untimed, so that work done only the first few times, such as filling
        // caches, stays out of the median.
        for (int i = 0; i < warmUpPaints; ++i)
            view.paintEntireComponent (g, true);

        std::vector<double> costs;
        for (int i = 0; i < measuredPaints; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            view.paintEntireComponent (g, true);
            const auto end = std::chrono::steady_clock::now();
            costs.push_back (std::chrono::duration<double, std::milli> (end - start).count());
        }
        // Partial ordering is enough to settle the one element read below. With 300 paints that is
        // index 150, the upper of the two middle values.
        std::nth_element (costs.begin(), costs.begin() + (long) costs.size() / 2, costs.end());
        return costs[costs.size() / 2];
    }
}

int main()
{
    // Declared first so that JUCE is running before the look and the view are made, and shuts down
    // after both are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    ln::paper::LookAndFeel look (ln::paper::Faces::get());
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        // The inner block ends the view's life before the default look is withdrawn and destroyed.
        ln::SongView view;
        view.setSize (width, height);
        view.setTracksOpen (true);
        view.setState (longSession());
        // Setting the size laid the view out before the tracks were open and the session was in,
        // so the layout is run again with both in place.
        view.resized();

        const auto median = medianPaintMs (view);
        std::printf ("song view %d x %d, %d takes of %d passes over %.0f bars; median of %d paints\n",
                     width, height, takes, passesPerTake, songQuarters / 4.0, measuredPaints);
        if (! ln::bench::printMetric ({ "ui.song_view.paint_ms", median, "ms", 2 }))
            return 1;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
