#pragma once

#include "JObject.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The classes the host knows: one prototype per class name, added by JObject::Register when a
// module library loads. Prototypes live until the process ends (their libraries stay loaded).
class JRegistry {
  public:
    static JRegistry& instance();

    // Keeps a copy of prototype under its className and returns the name kept in the registry.
    // A class registered before keeps its first prototype. Null when no copy can be made.
    const char* add(const JObject& prototype);
    // The prototype of the class, or null.
    const JObject* find(const std::string& className) const;
    // A new working instance of the class (a clone of its prototype), or null.
    std::unique_ptr<JObject> create(const std::string& className) const;
    // Registered class names in registration order.
    std::vector<std::string> names() const;

  private:
    JRegistry() = default;
    struct Entry {
        std::string name;
        std::unique_ptr<JObject> prototype;
    };
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Entry>> entries_;
};
