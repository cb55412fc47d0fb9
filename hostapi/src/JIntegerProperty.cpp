/*
 * Gives the integer property its class name and a heap-copying clone.
 */
#include "hostapi/JIntegerProperty.h"

const char* JIntegerProperty::className() const {
    return "JIntegerProperty";
}
JObject* JIntegerProperty::clone() const {
    return new JIntegerProperty(*this);
}
