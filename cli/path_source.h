// The replays of a run, in the order given: each PATH argument, the paths read from
// standard input in place of "-", and the files of each folder walked where it stands.
#pragma once

#include "folder_walk.h"
#include "path_lines.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SourcePath {
    std::string path;
    std::string relative; // the name under an output folder: from a walked folder, or the
                          // whole path of a replay given by name
    bool inFolder;        // found by walking a folder
    int error;            // errno of a folder or of standard input that could not be read, else 0
    bool link;            // a symbolic link met in a walk, not followed
    bool leavesOutput;    // given by a path that goes up (".."), out of an output folder
};

class PathSource {
  public:
    // `beforeWait` runs whenever standard input is about to be waited for; `*readingTerminal`
    // is true while paths are read from standard input that is a terminal.
    // Walks follow links only when `followLinks`.
    PathSource(const std::vector<std::string>& arguments, bool nulSeparated, bool followLinks,
               int wakeFd, std::function<void()> beforeWait, std::atomic<bool>* readingTerminal);
    // The next path; false when there are no more or a stop was requested on `wakeFd`.
    bool Next(SourcePath* next);

  private:
    // Gives `path` as a file, or starts walking it when it is a folder.
    bool Take(const std::string& path, SourcePath* next);

    const std::vector<std::string>& arguments_;
    size_t nextArgument_ = 0;
    std::unique_ptr<PathLines> lines_;
    std::unique_ptr<FolderWalk> walk_;
    char separator_;
    bool followLinks_;
    int wakeFd_;
    std::function<void()> beforeWait_;
    std::atomic<bool>* readingTerminal_;
};
