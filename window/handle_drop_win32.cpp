// Conversion of the files of one drop, last-listed first.
#include "handle_drop.h"

#include "convert_replay.h"
#include "deck_file_name.h"
#include "unpack_failure.h"

static const UINT DROP_COUNT_QUERY = 0xFFFFFFFF;
// 253 characters and a terminator, so that the deck suffix still fits the ReplayPath.
static const UINT DROP_NAME_CCH = 254;
static_assert(DROP_NAME_CCH + DECK_SUFFIX_LENGTH <= REPLAY_PATH_SIZE,
              "the deck suffix and its terminator fit behind the longest path taken");

void HandleDrop(HDROP drop) {
    UINT count = DragQueryFileA(drop, DROP_COUNT_QUERY, NULL, 0);
    for (UINT index = count; index-- > 0;) {
        // Such a path would arrive truncated, and a truncated path can name another file.
        if (DragQueryFileA(drop, index, NULL, 0) >= DROP_NAME_CCH) {
            continue;
        }
        ReplayPath path;
        if (DragQueryFileA(drop, index, path, DROP_NAME_CCH) == 0) {
            break;
        }
        ConvertReplayFile(path, ShowUnpackFailure);
    }
    DragFinish(drop);
}
