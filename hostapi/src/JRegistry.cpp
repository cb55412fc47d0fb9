/*
 * A process-wide table of prototype objects keyed by class name. add stores one clone per name,
 * find returns the stored prototype, and create clones that prototype to make new objects. One
 * mutex guards the entry list, and entries are held through pointers so the name strings handed
 * out stay put as the vector grows.
 */
#include "hostapi/JRegistry.h"

JRegistry& JRegistry::instance() {
    // Never destroyed: prototypes belong to module libraries whose own statics may be gone by the
    // time this library's destructors would run at exit.
    static JRegistry* registry = new JRegistry;
    return *registry;
}

// A null class name is stored as an empty one. A second add with a name already present keeps the
// first prototype and returns its stored name. The result is null only when clone fails.
const char* JRegistry::add(const JObject& prototype) {
    const char* cls = prototype.className();
    const std::string name = cls ? cls : "";
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_)
        if (e->name == name)
            return e->name.c_str();
    std::unique_ptr<JObject> copy(prototype.clone());
    if (!copy)
        return nullptr;
    entries_.push_back(std::make_unique<Entry>(Entry{name, std::move(copy)}));
    return entries_.back()->name.c_str();
}

const JObject* JRegistry::find(const std::string& className) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_)
        if (e->name == className)
            return e->prototype.get();
    return nullptr;
}

std::unique_ptr<JObject> JRegistry::create(const std::string& className) const {
    const JObject* prototype = find(className);
    // find drops the lock before returning, so the clone runs unlocked; an unknown name gives an
    // empty pointer.
    return std::unique_ptr<JObject>(prototype ? prototype->clone() : nullptr);
}

std::vector<std::string> JRegistry::names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_)
        out.push_back(e->name);
    return out;
}
