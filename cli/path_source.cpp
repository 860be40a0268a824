// Paths from the arguments, standard input and folder walks.
#include "path_source.h"

#include "long_path.h"
#include "output_path.h"

#include <sys/stat.h>
#include <unistd.h>

PathSource::PathSource(const std::vector<std::string>& arguments, bool nulSeparated,
                       bool followLinks, int wakeFd, std::function<void()> beforeWait,
                       std::atomic<bool>* readingTerminal)
    : arguments_(arguments), separator_(nulSeparated ? '\0' : '\n'), followLinks_(followLinks),
      wakeFd_(wakeFd), beforeWait_(std::move(beforeWait)), readingTerminal_(readingTerminal) {}

bool PathSource::Take(const std::string& path, SourcePath* next) {
    // A PATH given by name is followed when it is a link; a path that cannot be looked at
    // is given as a file, and reading it tells why.
    struct stat status;
    if (StatPath(path, &status) == 0 && S_ISDIR(status.st_mode)) {
        walk_.reset(new FolderWalk(path, followLinks_));
        return false;
    }
    *next = {path, "", false, 0, false, false};
    next->leavesOutput = !PathBelowOutput(path, &next->relative);
    return true;
}

bool PathSource::Next(SourcePath* next) {
    for (;;) {
        if (walk_) {
            FoundFile found;
            if (walk_->Next(&found)) {
                *next = {std::move(found.path),
                         std::move(found.relative),
                         true,
                         found.error,
                         found.link,
                         false};
                return true;
            }
            walk_.reset();
        }
        if (lines_) {
            std::string path;
            if (lines_->Next(&path)) {
                if (Take(path, next)) {
                    return true;
                }
                continue;
            }
            // Standard input that cannot be read is reported as a folder of a walk is.
            int error = lines_->Error();
            lines_.reset();
            readingTerminal_->store(false);
            if (error) {
                *next = {"-", "-", false, error, false, false};
                return true;
            }
        }
        if (nextArgument_ == arguments_.size()) {
            return false;
        }
        const std::string& argument = arguments_[nextArgument_++];
        if (argument == "-") {
            lines_.reset(new PathLines(STDIN_FILENO, separator_, wakeFd_, beforeWait_));
            readingTerminal_->store(isatty(STDIN_FILENO) != 0);
            continue;
        }
        if (Take(argument, next)) {
            return true;
        }
    }
}
