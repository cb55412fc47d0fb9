#include "hostapi/JObject.h"

#include "hostapi/JRegistry.h"

#include <functional>
#include <string>

void JObject::writeContent(JOutputStream&) {}
void JObject::readContent(JDictionary&) {}
const char* JObject::className() const {
    return "JObject";
}
JObject* JObject::clone() const {
    return nullptr;
}

char* JObject::Register() {
    // The registry keeps the name for the life of the process; the caller only holds on to it.
    return const_cast<char*>(JRegistry::instance().add(*this));
}

int JObject::hashCode() const {
    return static_cast<int>(std::hash<const void*>{}(this));
}
