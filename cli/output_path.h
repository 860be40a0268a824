// Where the deck files of a replay given by name go under an output folder: its whole path
// below the folder, as tar and cp --parents keep it, so that two replays of one name in two
// folders never share a deck file.
#pragma once

#include <string>

// The name `path` keeps below an output folder: its folders and file name, without a leading
// '/', "." components or repeated slashes. False when a component is "..", which would lead
// out of the output folder.
bool PathBelowOutput(const std::string& path, std::string* below);
