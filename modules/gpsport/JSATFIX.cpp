#include "JSATFIX.h"

#include <new>
#include <utility>

namespace {

// Hands the reader's announcements to the host.
class ModuleSink : public GpsSentenceSink {
  public:
    explicit ModuleSink(JModuleObj& m) : module(m) {}
    void broadcast(GpsOutput output) override { module.broadcast(output); }
    void debug(std::string_view line) override {
        JComponent::debug(JString(line.data(), static_cast<int>(line.size())));
    }

  private:
    JModuleObj& module;
};

// Indexed by GpsOutput.
const char* const outputTags[gpsOutputCount] = {"laT", "lOn", "number satellites", "flat", "flon"};

// The value kind of each output; every index above the satellites reads as a decimal.
int outputKind(int index) {
    if (index <= longitudeTextOutput)
        return JStringData::id;
    if (index == satellitesOutput)
        return JIntegerData::id;
    return JRealData::id;
}

} // namespace

JSATFIX::JSATFIX() {
    inputCount = 2;
    outputCount = gpsOutputCount;
    moduleColor = JStringData::color;
}

JSATFIX::~JSATFIX() = default;

const char* JSATFIX::className() const {
    return "JSATFIX";
}

JObject* JSATFIX::clone() const {
    return new (std::nothrow) JSATFIX(*this);
}

JString JSATFIX::inputTag(int index) {
    return index == 0 ? "bytes from COM" : "enable DEBUG";
}

JString JSATFIX::outputTag(int index) {
    if (index < 0 || index >= gpsOutputCount)
        return JString();
    return outputTags[index];
}

int JSATFIX::inputType(int index) {
    return index == 0 ? JBytesData::id : JIntegerData::id;
}

int JSATFIX::outputType(int index) {
    return outputKind(index);
}

void JSATFIX::draw(JGraphics g, int x, int y, int width, int height) {
    drawText(g, "KGPS_1", JRect(x, y, width, height));
}

void JSATFIX::access(int output, JLinkObj&, const JDataType& value) {
    // Each member is written only into a value of its own kind (the host hands the declared one);
    // any index outside the table reads the longitude in degrees.
    const int kind = output < 0 ? JRealData::id : outputKind(output);
    if (value.type() != kind)
        return;
    switch (output) {
    case latitudeTextOutput:
        static_cast<const JStringData&>(value).value().str() = reader.latitudeText;
        break;
    case longitudeTextOutput:
        static_cast<const JStringData&>(value).value().str() = reader.longitudeText;
        break;
    case satellitesOutput:
        static_cast<const JIntegerData&>(value).value() = reader.satellitesInView;
        break;
    case latitudeDegreesOutput:
        static_cast<const JRealData&>(value).value() = reader.latitudeDecimal;
        break;
    default: // longitudeDegreesOutput, and any index outside the table
        static_cast<const JRealData&>(value).value() = reader.longitudeDecimal;
        break;
    }
}

bool JSATFIX::outputAllowed(int) {
    return true;
}

JFRect JSATFIX::inputArea(int index) {
    if (index == 0)
        return leftArea(0, 0, 1, 0.1, 0.8, 6);
    return topArea(1, 1, 1, 0.1, 0.8, 6);
}

JFRect JSATFIX::outputArea(int index) {
    return rightArea(index, 0, outputCount, 0.25, 0.5, 6);
}

int JSATFIX::inputFace(int index) {
    return index == 0 ? 0 : 1;
}

int JSATFIX::outputFace(int) {
    return 2;
}

JFPoint JSATFIX::inputPoint(int index, JLinkObj& link) {
    if (index == 0)
        return leftPoint(0, link, 0, 1, 0.1, 0.8);
    return topPoint(1, link, 1, 1, 0.1, 0.8);
}

JFPoint JSATFIX::outputPoint(int index, JLinkObj& link) {
    return rightPoint(index, link, 0, outputCount, 0.25, 0.5);
}

void JSATFIX::engine(int input, JLinkObj& link) {
    if (input == 0) {
        // Declared as bytes, read through the block wrapper. The block starts out empty but with
        // the storage the last chunk left, so the producer's bytes usually need no new heap
        // block (a nested call finds none and makes its own). The bytes then move into the text
        // unchanged, as the block is not used again.
        JBlock block;
        block.bytes() = std::move(chunkStorage);
        block.bytes().clear();
        link.access(JBlockData(block));
        JString chunk;
        chunk.str() = std::move(block.bytes());
        receiveBytes(chunk);
        chunkStorage = std::move(chunk.str());
        chunkStorage.clear();
    } else if (input == 1) {
        link.access(JIntegerData(reader.debugEnabled));
    }
}

void JSATFIX::receiveBytes(const JString& chunk) {
    ModuleSink sink(*this);
    reader.receiveBytes(chunk.str(), sink);
}

namespace {

char* registrationName = nullptr;

// Registers the class with the host when the library is loaded.
void registerModuleClass() {
    JSATFIX prototype;
    registrationName = prototype.Register();
}

struct Registration {
    Registration() { registerModuleClass(); }
} registration;

} // namespace
