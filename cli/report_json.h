// The JSON report: one object a replay, on one line of standard output.
//
// {"path":P,"outcome":WORD,"declared_body_bytes":N,"unpacked_body_bytes":N,
//  "declared_decks":N,"decks":[{"number":1,"path":P,"state":STATE,"main":[...],
//  "extra":[...],"message":null}],"message":null}
//
// P is {"text":"..."} when the path is UTF-8 and {"bytes":"<base64>"} when it is not. The
// three numbers are null when the file could not be read.
#pragma once

#include "replay_job.h"

#include <string>

// Appends the object of `job` and a new line to `line`.
void AppendJsonLine(const ReplayJob& job, ReplayOutcome outcome, bool dryRun, std::string* line);
