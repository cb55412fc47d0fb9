/*
 * Declares a named text property whose public value an editor changes and hands back.
 */
#pragma once

#include "JProperty.h"

// A text property.
class JStringProperty : public JProperty {
  public:
    JStringProperty(const JString& name, const JString& value_) : JProperty(name), value(value_) {}
    const char* className() const override;
    JObject* clone() const override;

    JString value;
};
