// The walk of one folder: every regular file below it, depth first, the entries of each
// folder in byte order of their names. Symbolic links to folders are not followed, and
// deck files (names ending in ".ydk") are passed over.
#pragma once

#include <string>
#include <vector>

struct WalkEntry {
    std::string name;
    unsigned char type; // a dirent DT_ value
};

struct FoundFile {
    std::string path;     // the folder's path joined with `relative`
    std::string relative; // from the walked folder: sub-folders and file name
    int error;            // errno when `path` is a folder that could not be read, else 0
};

class FolderWalk {
  public:
    // Starts at `root`, which names a folder.
    explicit FolderWalk(const std::string& root);
    // The next file, or a folder that could not be read; false when the walk is over.
    bool Next(FoundFile* found);

  private:
    struct Level {
        std::string path;
        std::string relative;
        std::vector<WalkEntry> entries;
        size_t next;
    };
    int Enter(const std::string& path, const std::string& relative);

    std::vector<Level> levels_;
    std::string root_;
    bool started_ = false;
};

bool IsDeckFileName(const std::string& name);

std::string JoinPath(const std::string& folder, const std::string& name);
