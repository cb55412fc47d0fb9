// A private folder under /tmp for one test, removed with everything in it, and whole-file helpers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDir {
  public:
    // mkdtemp fills in the six X characters in place and makes the folder for its owner alone.
    // When it fails it returns null, and path_ is then left empty rather than holding the unfilled
    // pattern.
    TempDir() {
        char pattern[] = "/tmp/hostapi-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The error_code overload of remove_all reports failures through ec instead of throwing, so
    // the destructor never throws and a failed removal is dropped.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, not
// an error.
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
