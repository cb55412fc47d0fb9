#pragma once
// Helpers shared by the sniffer tests: a private temporary folder and NMEA checksums.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TestFiles {
  public:
    TestFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sniffer-test-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            dir_ = pattern;
        }
    }
    ~TestFiles() {
        std::error_code ec;
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_, ec);
        }
    }
    TestFiles(const TestFiles&) = delete;
    TestFiles& operator=(const TestFiles&) = delete;

    // Writes `content` byte for byte to a file of that name in the folder; returns its path.
    std::string write(const std::string& name, const std::string& content) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return path;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    bool ok() const { return !dir_.empty(); }

  private:
    std::string dir_;
};

// "$" + body + "*" + the two upper-case hex digits of the XOR of the body's bytes.
inline std::string sentenceOf(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) {
        sum ^= static_cast<unsigned char>(c);
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return "$" + body + "*" + hex;
}
