#pragma once

#include <memory>
#include <string>

// The stream a saved state is written to: keyed values in the order written, kept as a JSON object.
class JOutputStream {
  public:
    JOutputStream();
    ~JOutputStream();
    JOutputStream(const JOutputStream&) = delete;
    JOutputStream& operator=(const JOutputStream&) = delete;

    // The keyed values written so far as a JSON object text.
    std::string toJson() const;
    // Writes {"class": className, "content": {...}} to path; false when the file cannot be written,
    // with the reason in error, and an earlier file there left as it was.
    bool writeFile(const std::string& path, const std::string& className, std::string& error) const;
    bool writeFile(const std::string& path, const std::string& className) const;

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};
