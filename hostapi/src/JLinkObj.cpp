#include "hostapi/JLinkObj.h"

#include "hostapi/JModuleObj.h"
#include "hostapi/JValue.h"

#include "hostapi/JBlockData.h"
#include "hostapi/JBytesData.h"
#include "hostapi/JIntegerData.h"
#include "hostapi/JRealData.h"
#include "hostapi/JStringData.h"

namespace {
// Gives value a content other than the one it holds; false for a kind it does not know.
bool changeValue(const JDataType& value) {
    switch (value.type()) {
    case JIntegerData::id: {
        int& n = static_cast<const JIntegerData&>(value).value();
        n = n == 0 ? 1 : 0;
        return true;
    }
    case JRealData::id: {
        double& d = static_cast<const JRealData&>(value).value();
        d = d == 0.0 ? 1.0 : 0.0;
        return true;
    }
    case JStringData::id: {
        std::string& s = static_cast<const JStringData&>(value).value().str();
        s = s.empty() ? "0" : "";
        return true;
    }
    case JBytesData::id:
    case JBlockData::id: {
        std::string& s = value.type() == JBytesData::id
                             ? static_cast<const JBytesData&>(value).value().bytes()
                             : static_cast<const JBlockData&>(value).value().bytes();
        s = s.empty() ? "0" : "";
        return true;
    }
    default:
        return false;
    }
}
} // namespace

JLinkObj::JLinkObj(JModuleObj& from, int output, JModuleObj& to, int input)
    : from_(&from), output_(output), to_(&to), input_(input) {
    from.attach(from.outputLinks_, output, this);
    to.attach(to.inputLinks_, input, this);
}

JLinkObj::~JLinkObj() {
    if (from_)
        from_->detach(from_->outputLinks_, output_, this);
    if (to_)
        to_->detach(to_->inputLinks_, input_, this);
}

void JLinkObj::access(const JDataType& value) {
    if (!from_)
        return;
    const int type = from_->outputType(output_);
    if (type == value.type()) {
        from_->access(output_, *this, value);
        return;
    }
    // The producer writes the kind it declares; hand it one and convert, so neither side needs to
    // test the other's kind.
    std::unique_ptr<JDataType> produced = makeValue(type);
    if (!produced)
        return;
    copyValue(value, *produced);
    const std::string before = valueText(*produced);
    from_->access(output_, *this, *produced);
    if (valueText(*produced) != before) {
        copyValue(*produced, value);
        return;
    }
    // Unchanged: the producer wrote nothing, or wrote just what value converts to. That matters
    // only when converting back changes value (a real 3.7 pulled from an integer output holding 3),
    // so only then ask again from another starting value to tell the two apart.
    std::unique_ptr<JDataType> back = makeValue(value.type());
    if (!back || !copyValue(*produced, *back) || valueText(*back) == valueText(value))
        return;
    if (!changeValue(*produced))
        return;
    const std::string changed = valueText(*produced);
    from_->access(output_, *this, *produced);
    if (valueText(*produced) != changed)
        copyValue(*produced, value);
}
