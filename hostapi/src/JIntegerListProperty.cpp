/*
 * Gives the integer list property its class name and a heap-copying clone.
 */
#include "hostapi/JIntegerListProperty.h"

const char* JIntegerListProperty::className() const {
    return "JIntegerListProperty";
}
JObject* JIntegerListProperty::clone() const {
    return new JIntegerListProperty(*this);
}
