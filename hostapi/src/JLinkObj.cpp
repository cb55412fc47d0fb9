#include "hostapi/JLinkObj.h"

#include "hostapi/JModuleObj.h"
#include "hostapi/JValue.h"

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
    if (valueText(*produced) != before)
        copyValue(*produced, value);
}
