// The walk of one folder: every regular file below it, depth first, the entries of each
// folder in byte order of their names. Symbolic links are not followed unless asked: each is
// given as a link, to be left alone. Deck files (names ending in ".ydk") are passed over.
#pragma once

#include <sys/types.h>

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
    bool link;            // a symbolic link, not followed
};

class FolderWalk {
  public:
    // Starts at `root`, which names a folder; follows the links below it when `followLinks`,
    // a link to a folder holding the walk already being a folder that loops (ELOOP).
    FolderWalk(const std::string& root, bool followLinks);
    // The next file, or a folder that could not be read; false when the walk is over.
    bool Next(FoundFile* found);

  private:
    struct Level {
        std::string path;
        std::string relative;
        std::vector<WalkEntry> entries;
        size_t next;
        dev_t device;
        ino_t inode;
    };
    int Enter(const std::string& path, const std::string& relative);
    unsigned char ResolveType(const std::string& path, unsigned char type) const;

    std::vector<Level> levels_;
    std::string root_;
    bool followLinks_;
    bool started_ = false;
};

bool IsDeckFileName(const std::string& name);

std::string JoinPath(const std::string& folder, const std::string& name);
