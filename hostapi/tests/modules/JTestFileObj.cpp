/*
 * Test module whose single file property is accepted only when the file opens and yields at least
 * one byte. loads performs that check both when the property is edited and at startup, where a
 * stored name that fails is cleared.
 */
#include "JTestFileObj.h"

#include <cstdio>

bool JTestFileObj::loads(const JString& file) {
    std::FILE* f = std::fopen(file.str().c_str(), "rb");
    if (!f)
        return false;
    const bool some = std::fgetc(f) != EOF;
    std::fclose(f);
    return some;
}

void JTestFileObj::writeContent(JOutputStream& out) {
    JAddObj::writeContent(out);
    putObject(out, "data file", file_);
}

void JTestFileObj::readContent(JDictionary& in) {
    JAddObj::readContent(in);
    if (JObject* o = getObject(in, "data file"))
        file_ = *static_cast<JString*>(o);
}

void JTestFileObj::startup() {
    JAddObj::startup();
    if (!loads(file_))
        file_ = JString();
}

JArray JTestFileObj::getProperties() {
    JArray list = JAddObj::getProperties();
    list.append(JFileProperty("data file", file_, "*.txt"));
    return list;
}

// A rejected file still returns 1, so the property counts as handled while the previous name
// stays.
unsigned char JTestFileObj::updateProperty(JProperty& p) {
    if (JAddObj::updateProperty(p))
        return 1;
    if (!(p.getName() == "data file"))
        return 0;
    const JString file = static_cast<JFileProperty&>(p).value;
    if (loads(file))
        file_ = file;
    return 1;
}

namespace {
struct Registration {
    Registration() {
        JTestFileObj prototype;
        prototype.Register();
    }
} registration;
} // namespace
