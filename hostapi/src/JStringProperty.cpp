/*
 * Names the type "JStringProperty" and clones it by copy construction, as JRegistry::create needs.
 */
#include "hostapi/JStringProperty.h"

const char* JStringProperty::className() const {
    return "JStringProperty";
}
JObject* JStringProperty::clone() const {
    return new JStringProperty(*this);
}
