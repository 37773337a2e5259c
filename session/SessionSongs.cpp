/*
 * Moves the takes before switching the choice, because currentSong() must still name the song they
 * leave; choosing the same folder moves nothing.
 */
#include "session/SessionSongs.h"

namespace ln
{
void moveSessionTakesTo (const Songs& songs, SongChoice& songChoice, const Songs::Song& song)
{
    if (const auto& current = songChoice.currentSong(); current && current->folder != song.folder)
        songs.moveSessionTakes (*current, song, songChoice.sessionIdentity());
    songChoice.useSong (song, false);
}
} // namespace ln
