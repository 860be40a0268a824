// What a user would check in a replay's folder after a conversion.
#pragma once

// Gives 1 when the folder holds the replay `replayName` and, beside it, only well-formed
// deck files named after it with "1.ydk" onwards, numbered without a gap, at most four;
// otherwise says on standard error what is wrong and gives 0.
int CheckDeckFolder(const char* folder, const char* replayName);

// Removes every entry of the folder but the replay.
void ClearDeckFolder(const char* folder, const char* replayName);
