#pragma once
// A private temporary folder for the node and port files of the sniffer's tests, fuzz targets and
// benchmarks; removed with everything in it when the object goes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sniffer-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            dir_ = pattern;
        }
    }
    ~TempFolder() {
        std::error_code ec;
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_, ec);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !dir_.empty(); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Writes `content` byte for byte to a file of that name in the folder; returns its path.
    std::string write(const std::string& name, const std::string& content) const {
        const std::string p = path(name);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
        return p;
    }

  private:
    std::string dir_;
};
