// A fresh folder per test, and what the conversion left in it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const {
        return path_;
    }
    std::string File(const std::string& name) const {
        return path_ + "/" + name;
    }
    // Names of the entries, sorted.
    std::vector<std::string> Names() const;

  private:
    std::string path_;
};

bool ReadFileText(const std::string& path, std::string* text);

// Runs `action` with standard error captured, and gives what was written there.
std::string CaptureStderr(const std::function<void()>& action);
