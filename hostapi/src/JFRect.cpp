/*
 * Gives the rectangle class its name and a heap-copying clone.
 */
#include "hostapi/JFRect.h"

const char* JFRect::className() const {
    return "JFRect";
}
JObject* JFRect::clone() const {
    return new JFRect(*this);
}
