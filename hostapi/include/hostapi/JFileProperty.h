#pragma once

#include "JStringProperty.h"

// A file name property; the filter (such as "*.nod") tells an editor which files to offer.
class JFileProperty : public JStringProperty {
  public:
    JFileProperty(const JString& name, const JString& value_, const JString& filter_)
        : JStringProperty(name, value_), filter(filter_) {}
    const char* className() const override;
    JObject* clone() const override;

    JString filter;
};
