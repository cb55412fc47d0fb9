/*
 * Gives the file property its class name and a heap-copying clone.
 */
#include "hostapi/JFileProperty.h"

const char* JFileProperty::className() const {
    return "JFileProperty";
}
JObject* JFileProperty::clone() const {
    return new JFileProperty(*this);
}
