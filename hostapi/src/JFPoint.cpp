/*
 * Gives the point class its name and a heap-copying clone.
 */
#include "hostapi/JFPoint.h"

const char* JFPoint::className() const {
    return "JFPoint";
}
JObject* JFPoint::clone() const {
    return new JFPoint(*this);
}
