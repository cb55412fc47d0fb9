#include "hostapi/JLinkObj.h"

#include "hostapi/JModuleObj.h"
#include "hostapi/JValue.h"

#include "hostapi/JBlockData.h"
#include "hostapi/JBytesData.h"
#include "hostapi/JIntegerData.h"
#include "hostapi/JRealData.h"
#include "hostapi/JStringData.h"

#include <variant>

namespace {
// A value of one of the host's kinds whose wrapper lives here rather than on the heap.
class HeldValue {
  public:
    explicit HeldValue(int type) {
        switch (type) {
        case JIntegerData::id:
            value_ = &wrapper_.emplace<JIntegerData>(integer_);
            break;
        case JRealData::id:
            value_ = &wrapper_.emplace<JRealData>(real_);
            break;
        case JStringData::id:
            value_ = &wrapper_.emplace<JStringData>(text_);
            break;
        case JBytesData::id:
            value_ = &wrapper_.emplace<JBytesData>(block_);
            break;
        case JBlockData::id:
            value_ = &wrapper_.emplace<JBlockData>(block_);
            break;
        default:
            break;
        }
    }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    // Null for a kind the host does not know.
    const JDataType* get() const { return value_; }

  private:
    int integer_ = 0;
    double real_ = 0.0;
    JString text_;
    JBlock block_;
    std::variant<std::monostate, JIntegerData, JRealData, JStringData, JBytesData, JBlockData> wrapper_;
    const JDataType* value_ = nullptr;
};

// The block a bytes or block value holds, or null for another kind; kind is value.type().
JBlock* blockOf(const JDataType& value, int kind) {
    switch (kind) {
    case JBytesData::id:
        return &static_cast<const JBytesData&>(value).value();
    case JBlockData::id:
        return &static_cast<const JBlockData&>(value).value();
    default:
        return nullptr;
    }
}

// Gives bytes a content other than the one they hold.
void changeBytes(std::string& s) {
    if (s.empty())
        s.assign(1, '0');
    else
        s.clear();
}

// Gives value a content other than the one it holds; false for a kind it does not know.
bool changeValue(const JDataType& value) {
    if (JBlock* block = blockOf(value, value.type())) {
        changeBytes(block->bytes());
        return true;
    }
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
    case JStringData::id:
        changeBytes(static_cast<const JStringData&>(value).value().str());
        return true;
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
    const int kind = value.type();
    if (type == kind) {
        from_->access(output_, *this, value);
        return;
    }
    // Bytes and blocks hold the same thing: the producer writes its kind straight into value's
    // block, and whatever it leaves there is the converted value.
    JBlock* block = blockOf(value, kind);
    if (block && type == JBytesData::id) {
        from_->access(output_, *this, JBytesData(*block));
        return;
    }
    if (block && type == JBlockData::id) {
        from_->access(output_, *this, JBlockData(*block));
        return;
    }
    // The producer writes the kind it declares; hand it one and convert, so neither side needs to
    // test the other's kind. A write shows as a change from what it was handed.
    const HeldValue produced(type);
    const HeldValue before(type);
    if (!produced.get())
        return;
    copyValue(value, *produced.get());
    copyValue(*produced.get(), *before.get());
    from_->access(output_, *this, *produced.get());
    if (!sameValue(*produced.get(), *before.get())) {
        copyValue(*produced.get(), value);
        return;
    }
    // Unchanged: the producer wrote nothing, or wrote just what value converts to. That matters
    // only when converting back changes value (a real 3.7 pulled from an integer output holding 3),
    // so only then ask again from another starting value to tell the two apart.
    const HeldValue back(kind);
    if (!back.get() || !copyValue(*produced.get(), *back.get()) || sameValue(*back.get(), value))
        return;
    if (!changeValue(*produced.get()))
        return;
    copyValue(*produced.get(), *before.get());
    from_->access(output_, *this, *produced.get());
    if (!sameValue(*produced.get(), *before.get()))
        copyValue(*produced.get(), value);
}
