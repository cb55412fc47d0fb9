/*
 * Reading and writing content are passed to JModuleObj unchanged; clone copies through the copy
 * constructor.
 */
#include "hostapi/JAddObj.h"

void JAddObj::writeContent(JOutputStream& out) {
    JModuleObj::writeContent(out);
}
void JAddObj::readContent(JDictionary& in) {
    JModuleObj::readContent(in);
}
const char* JAddObj::className() const {
    return "JAddObj";
}
JObject* JAddObj::clone() const {
    return new JAddObj(*this);
}
