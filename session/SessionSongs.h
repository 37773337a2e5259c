#pragma once

#include "takes/SongChoice.h"
#include "takes/Songs.h"

namespace ln
{
// The song menu's "Move this session's takes to": the takes recorded so far in this session leave
// the current song for the chosen one, which then receives the session's next takes.
void moveSessionTakesTo (const Songs& songs, SongChoice& songChoice, const Songs::Song& song);
} // namespace ln
