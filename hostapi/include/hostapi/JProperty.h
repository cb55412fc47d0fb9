#pragma once

#include "JString.h"

// An editable module property: a name and, in the subclasses, a public `value` that an editor
// changes before handing the property back to the module's updateProperty.
class JProperty : public JObject {
  public:
    explicit JProperty(const JString& name) : name_(name) {}
    const char* className() const override;
    JString getName() const { return name_; }

  private:
    JString name_;
};
