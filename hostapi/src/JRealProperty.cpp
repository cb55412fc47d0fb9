/*
 * Names the type "JRealProperty" and clones it by copy construction, as JRegistry::create needs.
 */
#include "hostapi/JRealProperty.h"

const char* JRealProperty::className() const {
    return "JRealProperty";
}
JObject* JRealProperty::clone() const {
    return new JRealProperty(*this);
}
