// pelmora: converts replays to deck files from the command line. The pieces are apart:
// options.cpp, path_source.cpp, batch.cpp (the workers), ordered_stage.cpp, the reports.
#include "batch.h"
#include "generated_files.h"
#include "help_text.h"
#include "memory_limit.h"
#include "options.h"
#include "processors.h"
#include "run_stop.h"
#include "standard_streams.h"
#include "version.h"

#include <errno.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

static RunStop* runStop;

static std::string VersionText() {
    static const unsigned VERSION_NUMBERS[] = {PELMORA_VERSION_NUMBERS};
    std::string text = "pelmora ";
    for (size_t i = 0; i < sizeof VERSION_NUMBERS / sizeof VERSION_NUMBERS[0]; i++) {
        text += (i ? "." : "") + std::to_string(VERSION_NUMBERS[i]);
    }
    return text + "\n";
}

// The end of --help, --version and --generate: 0 once `text` is out, else 1 and the reason.
static int PrintAndFinish(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stdout);
    if (fflush(stdout) == 0 && !ferror(stdout)) {
        return 0;
    }
    fprintf(stderr, "pelmora: standard output: cannot be written: %s\n", strerror(errno));
    return 1;
}

int main(int argc, char** argv) {
    HoldStandardStreams();
    FitProcessToMemory();
    // Names in the locale's encoding stay readable on standard error; the rest is quoted.
    setlocale(LC_CTYPE, "");
    Options options;
    std::string error;
    switch (ParseOptions(argc, argv, &options, &error)) {
    case OPTIONS_HELP:
        return PrintAndFinish(HelpText());
    case OPTIONS_VERSION:
        return PrintAndFinish(VersionText());
    case OPTIONS_GENERATE:
        return PrintAndFinish(options.generate->make());
    case OPTIONS_BAD:
        fprintf(stderr, "pelmora: %s\n%s", error.c_str(), SHORT_USAGE);
        return 2;
    case OPTIONS_RUN:
        break;
    }
    unsigned jobs = options.jobs ? options.jobs : std::min<unsigned>(UsableProcessors(), JOBS_MAX);
    // Never freed, and held in a global so that it stays reachable until the end: the signal
    // thread may still look at it while the process exits.
    runStop = new RunStop;
    return RunBatch(options, jobs, runStop);
}
