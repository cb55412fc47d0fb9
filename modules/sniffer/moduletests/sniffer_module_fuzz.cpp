// Drives a started node sniffer module with arbitrary host calls: clock values, pulls of any output
// index into any kind of value, tags, types and connector geometry of any index, drawing with any
// rectangle, property values without range and saved content of any shape. Receivers are never
// started (that would join a multicast group), and saved content names no file.
#include "TempFolder.h"
#include "hostapi/JModuleHost.h"
#include "hostapi/JModuleLibrary.h"
#include "hostapi/JValue.h"
#include "hostapi/hostapi.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Reads the fuzz input front to back. Past the end every byte reads as zero, so int32 and real
// still return a value on short input, and empty() stops the driving loop.
class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Big-endian: the first byte is the most significant, so bytes 00 00 01 02 give 258. The
    // memcpy takes the bits as they are, so FF FF FF FF gives -1.
    int32_t int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | byte();
        }
        int32_t out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }
    // The eight bytes become a raw double bit pattern, so NaN, infinities and denormals can all
    // reach real properties.
    double real() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v = (v << 8) | byte();
        }
        double out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }
    // Takes all remaining bytes, so empty() is true afterwards and no further step runs.
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Host-side source whose two outputs feed the module's clock and on-off inputs. When the module
// pulls, it is answered from values, and only for integer requests on output 0 or 1.
class Driver : public JAddObj {
  public:
    Driver() { outputCount = 2; }
    JObject* clone() const override { return nullptr; }
    void access(int output, JLinkObj&, const JDataType& value) override {
        if (value.type() == JIntegerData::id && output >= 0 && output < 2) {
            static_cast<const JIntegerData&>(value).value() = values[output];
        }
    }
    // Index 0 is the clock value and index 1 the on-off value seen by the module's pulls.
    int values[2] = {0, 0};
};

// One-input consumer. Each announcement makes it pull a real from the announcing link, whatever
// the module's output type is.
class Sink : public JAddObj {
  public:
    Sink() { inputCount = 1; }
    JObject* clone() const override { return nullptr; }
    void engine(int, JLinkObj& link) override {
        JRealData v;
        link.access(v);
    }
};

// The folder and the node file are made once per process as function statics. The process aborts
// if the folder cannot be made, because every file property is pointed only at this path.
const std::string& nodeFile() {
    static const TempFolder folder;
    if (!folder.ok()) {
        std::abort();
    }
    static const std::string path = folder.write("n.nod", "3\n1000 top\n0\n-4 negative\n3 again\n");
    return path;
}

// Writes fresh input bytes into every module property with this name, according to its class, then
// hands it to updateProperty. Values are not clamped to the property's limits, and the list
// property gets any int32 as its choice.
void setProperty(JModuleObj& m, const char* name, Bytes& in) {
    JArray list = m.getProperties();
    for (int i = 0; i < list.size(); ++i) {
        auto* p = static_cast<JProperty*>(list.elementAt(i));
        if (p->getName() != name) {
            continue;
        }
        if (auto* n = dynamic_cast<JIntegerProperty*>(p)) {
            n->value = in.int32();
        } else if (auto* r = dynamic_cast<JRealProperty*>(p)) {
            r->value = in.real();
        } else if (auto* l = dynamic_cast<JIntegerListProperty*>(p)) {
            l->value = in.int32();
        } else if (auto* f = dynamic_cast<JFileProperty*>(p)) {
            f->value = JString(nodeFile()); // only the known file: arbitrary paths could be devices
        }
        m.updateProperty(*p);
    }
}

} // namespace

// The library is loaded once per process; the process aborts if loading fails. Each input builds
// its own host, module, driver and sink.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = [] {
        std::vector<std::string> added;
        std::string error;
        return JModuleLibrary::load(SNIFFER_LIBRARY, added, error);
    }();
    if (!loaded) {
        std::abort();
    }
    Bytes in(data, size);
    JModuleHost host;
    std::string error;
    JModuleObj* m = host.create("JKRN_packet_sniffer", error);
    auto* driver = static_cast<Driver*>(host.adopt(std::make_unique<Driver>()));
    JModuleObj* sink = host.adopt(std::make_unique<Sink>());
    // Startup must come before the node file is set, because file names given before startup are
    // dropped.
    host.startup(*m);
    setProperty(*m, "node file name", in);
    host.link(*driver, 0, *m, 0);
    host.link(*driver, 1, *m, 1);
    host.link(*m, 0, *sink, 0);
    // This second link also ends at sink input 0. Cases 2 and 3 use it only when it is non-null.
    JLinkObj* link = host.link(*m, 1, *sink, 0);
    static const char* const names[] = {"MAX packet size",  "packet buffer size",
                                        "medium threshold", "bad threshold",
                                        "version",          "node file name"};

    // At most 256 steps. Each step takes four index bytes and one selector byte, plus whatever its
    // case reads.
    for (int steps = 0; steps < 256 && !in.empty(); ++steps) {
        const int index = in.int32();
        // Selector 7 is the only value that reaches the default paint case.
        switch (in.byte() % 8) {
        case 0:
            // The raw index becomes the clock level, so any change from zero to non-zero is a
            // rising edge.
            driver->values[0] = index;
            driver->broadcast(0);
            break;
        case 1:
            driver->values[1] = 0; // receivers stay stopped
            driver->broadcast(1);
            break;
        case 2:
            if (link) {
                // The kind byte maps to value kinds 1 to 5.
                std::unique_ptr<JDataType> v = makeValue(1 + in.byte() % 5);
                if (v) {
                    m->access(index, *link, *v);
                }
            }
            break;
        case 3:
            (void)m->inputTag(index);
            (void)m->outputTag(index);
            (void)m->inputType(index);
            (void)m->outputType(index);
            (void)m->inputAllowed(index);
            (void)m->inputArea(index);
            (void)m->outputArea(index);
            if (link) {
                (void)m->inputPoint(index, *link);
                (void)m->outputPoint(index, *link);
            }
            break;
        case 4: {
            JGraphics g;
            const int y = in.int32();
            const int w = in.int32();
            // y and w are read into locals first so the bytes are used in a fixed order; argument
            // evaluation order is unspecified.
            m->draw(g, index, y, w, in.int32());
            break;
        }
        case 5:
            // The unsigned cast keeps negative indices in range: -1 becomes 4294967295, and modulo
            // 6 that is 3, "bad threshold".
            setProperty(*m, names[static_cast<unsigned>(index) % 6], in);
            break;
        case 6: {
            JDictionary content;
            // rest() consumes the input, so this case is always the last step.
            if (content.fromJson(in.rest())) {
                // File names in saved content are paths the host opens; keep them out.
                if (!content.contains("node file name") && !content.contains("port file name")) {
                    m->readContent(content);
                }
            }
            break;
        }
        default: {
            JGraphics g;
            JRegion all;
            m->paint(g, 0.0, 0.0, all, 1.0);
            break;
        }
        }
    }
    return 0;
}
