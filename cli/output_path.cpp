// A replay's path below the output folder.
#include "output_path.h"

// Rebuilds the path one component at a time, so "/a//./b/" gives "a/b", and "/" gives an empty
// name with true.
bool PathBelowOutput(const std::string& path, std::string* below) {
    below->clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // `below` still holds the components before the "..": "a/../b" leaves "a" in it.
            return false;
        }
        if (!part.empty() && part != ".") {
            if (!below->empty()) {
                *below += '/';
            }
            *below += part;
        }
        start = end + 1;
    }
    return true;
}
