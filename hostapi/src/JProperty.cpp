/*
 * Reports "JProperty" as the class name, the key under which JRegistry stores prototypes.
 */
#include "hostapi/JProperty.h"

const char* JProperty::className() const {
    return "JProperty";
}
