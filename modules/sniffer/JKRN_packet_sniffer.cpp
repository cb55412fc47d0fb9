/*
 * Implements the node sniffer module on the host's JAddObj. startup builds a qs_krn_switcher
 * manager from the saved settings and loads the node and port files into it, engine drives that
 * manager from the two inputs, and access answers the host's pulls on the per-slot outputs. The
 * settings live in plain fields shared by getProperties, updateProperty, writeContent and
 * readContent, while the manager exists only between startup and close or the next startup. Output
 * index o belongs to node slot o / 6 and kind o % 6, and nNodes, set through updateNNodes from the
 * manager's node count, fixes how many outputs exist.
 */
#include "JKRN_packet_sniffer.h"

#include "QS_OLog.h"
#include "hostapi/JValue.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_switcher.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

namespace {

// Kinds of the six outputs of a node slot.
enum Kind { nodeIdKind = 0, latitudeKind, longitudeKind, utcKind, healthKind, idleTimeKind };

// Indexed by Kind, so its order must follow the enum; outputTag picks the word by index %
// outputsPerNode.
const char* const kindWords[JKRN_packet_sniffer::outputsPerNode] = {"node id", "latitude", "longitude",
                                                                    "utc",     "health",   "idle time"};

// The choices of the version property; the list ends with a null entry.
const char* const versionTexts[] = {"0.5", nullptr};

// Limits offered by the two packet-size properties.
constexpr int packetMAXSizeLower = 20;
constexpr int packetMAXSizeUpper = 300;
constexpr int packetBufferSizeLower = 10;
constexpr int packetBufferSizeUpper = 100;

// Kept from registration; the host owns the text.
[[maybe_unused]] char* registrationName = nullptr;

// Library load: the log object first (the prototype already logs), then the prototype is
// registered with the host and thrown away.
struct Registration {
    Registration() {
        (void)qs_moduleLog();
        JKRN_packet_sniffer prototype;
        registrationName = prototype.Register();
    }
};
// A namespace-scope constant, so its constructor runs once each time the library is loaded.
const Registration registration;

// The host hands a value of the kind the output declares; any other kind goes through the host's
// conversion.
void writeInteger(const JDataType& value, int v) {
    // An integer value is filled in place; any other kind gets a temporary integer that copyValue
    // hands on.
    if (value.type() == JIntegerData::id) {
        static_cast<const JIntegerData&>(value).value() = v;
        return;
    }
    JIntegerData produced;
    produced.value() = v;
    copyValue(produced, value);
}

void writeReal(const JDataType& value, double v) {
    if (value.type() == JRealData::id) {
        static_cast<const JRealData&>(value).value() = v;
        return;
    }
    JRealData produced;
    produced.value() = v;
    copyValue(produced, value);
}

// Row positions are worked out wide and kept within int, so no drawing rectangle overflows.
int toInt(std::int64_t v) {
    // Example: a row start y + a with y near the int maximum gives a 64-bit sum above it, which
    // clamps to the maximum instead of wrapping negative.
    if (v > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (v < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(v);
}

// A packet-size setting as the manager takes it: outside its property's limits (a saved state
// without the key reads 0), the size the module starts with.
int settingOrDefault(int setting, int lower, int upper, int fallback) {
    // Example: a missing key gives 0, below 20, so the MAX packet size falls back to 250; 120 lies
    // within 20..300 and is kept.
    return setting >= lower && setting <= upper ? setting : fallback;
}

} // namespace

// Starts with two inputs and no outputs; outputs appear only when updateNNodes sets outputCount to
// six per slot.
JKRN_packet_sniffer::JKRN_packet_sniffer() {
    moduleColor = JColor::green.brighter();
    inputCount = 2;
    outputCount = 0;
    if (QS_OLog* log = qs_moduleLog()) {
        log->open("JKRN_packet_sniffer.log");
        log->printf("JKRN_packet_sniffer created");
    }
}

JKRN_packet_sniffer::JKRN_packet_sniffer(const JKRN_packet_sniffer& other)
    : JAddObj(other), clock_(other.clock_), onOff_(other.onOff_), nodeFileName_(other.nodeFileName_),
      nodeFileFilter_(other.nodeFileFilter_), portFileName_(other.portFileName_),
      portFileFilter_(other.portFileFilter_), mediumThreshold_(other.mediumThreshold_),
      badThreshold_(other.badThreshold_), packetMAXSize_(other.packetMAXSize_),
      packetBufferSize_(other.packetBufferSize_), nNodes(other.nNodes), valid_(other.valid_) {
    QS_LOG("JKRN_packet_sniffer copied");
}

// switcher_ is not assigned, so this object keeps its own manager.
JKRN_packet_sniffer& JKRN_packet_sniffer::operator=(const JKRN_packet_sniffer& other) {
    if (this == &other) {
        return *this;
    }
    JAddObj::operator=(other);
    clock_ = other.clock_;
    onOff_ = other.onOff_;
    nodeFileName_ = other.nodeFileName_;
    nodeFileFilter_ = other.nodeFileFilter_;
    portFileName_ = other.portFileName_;
    portFileFilter_ = other.portFileFilter_;
    mediumThreshold_ = other.mediumThreshold_;
    badThreshold_ = other.badThreshold_;
    packetMAXSize_ = other.packetMAXSize_;
    packetBufferSize_ = other.packetBufferSize_;
    nNodes = other.nNodes;
    valid_ = other.valid_;
    return *this;
}

// An instance deleted without close still stops its receivers and frees its manager here.
JKRN_packet_sniffer::~JKRN_packet_sniffer() {
    QS_LOG("JKRN_packet_sniffer destroyed");
}

const char* JKRN_packet_sniffer::className() const {
    return "JKRN_packet_sniffer";
}

JObject* JKRN_packet_sniffer::clone() const {
    // The host owns and deletes what clone returns.
    return new (std::nothrow) JKRN_packet_sniffer(*this);
}

void JKRN_packet_sniffer::startup() {
    JAddObj::startup();
    // A second startup without close: the earlier manager stops its receivers and goes first.
    switcher_.reset();
    // The packet sizes are fixed in the manager here, so a size changed later through a property
    // takes effect only at the next startup.
    switcher_.reset(new (std::nothrow) qs_krn_switcher(
        settingOrDefault(packetMAXSize_, packetMAXSizeLower, packetMAXSizeUpper, defaultPacketMAXSize),
        settingOrDefault(packetBufferSize_, packetBufferSizeLower, packetBufferSizeUpper,
                         defaultPacketBufferSize)));
    if (!switcher_) {
        QS_LOG("JKRN_packet_sniffer: no manager");
        return;
    }
    // A name of one character or none counts as no file; a failed load clears the stored name, so
    // it is not saved again, and leaves nNodes as it was.
    if (nodeFileName_.length() > 1 && switcher_->loadNodeFile(nodeFileName_.c_str())) {
        updateNNodes(switcher_->count);
    } else {
        nodeFileName_ = JString();
    }
    if (!(portFileName_.length() > 1 && switcher_->loadPortFile(portFileName_.c_str()))) {
        portFileName_ = JString();
    }
    // Thresholds go last so they reach the manager built above.
    switcher_->setThresholds(mediumThreshold_, badThreshold_);
    QS_LOG("JKRN_packet_sniffer started: %u nodes, %u ports", switcher_->count, switcher_->portCount);
}

bool JKRN_packet_sniffer::isValid() const {
    return true;
}

void JKRN_packet_sniffer::reset() {
    JAddObj::reset();
}

// Dropping the manager stops its receivers; valid_ false keeps engine and access idle until
// readContent or a copy sets it again.
void JKRN_packet_sniffer::close() {
    JAddObj::close();
    switcher_.reset();
    valid_ = false;
}

void JKRN_packet_sniffer::engine(int input, JLinkObj& link) {
    if (!valid_ || !switcher_) {
        return;
    }
    if (input == 0) {
        const int previous = clock_;
        link.access(JIntegerData(clock_));
        // clock_ is reduced to 0 or 1, so only a change from 0 to nonzero counts. Example: clock_
        // 0, pulled 5: clock_ becomes 1, differs, and the slots broadcast; a next pull of 7 leaves
        // clock_ at 1 and returns.
        clock_ = clock_ != 0 ? 1 : 0;
        if (clock_ == 0 || clock_ == previous) {
            return;
        }
        switcher_->serviceAllPorts();
        // The manager is read again on every slot: a module linked to an output may change the
        // node file, or close this module, while it handles a broadcast.
        for (unsigned s = 0; switcher_ && s < switcher_->count && s < nNodes; ++s) {
            for (int k = 0; k < outputsPerNode; ++k) {
                // Example: slot 2 broadcasts outputs 12 to 17, each letting linked modules pull
                // through access; the slot's updated flag is cleared only after all six went out.
                broadcast(static_cast<int>(s) * outputsPerNode + k);
            }
            if (switcher_) {
                switcher_->clearUpdated(s);
            }
        }
    } else if (input == 1) {
        // Input 1 acts on every pull, not only on a change: nonzero starts the receivers, zero
        // stops them.
        link.access(JIntegerData(onOff_));
        if (onOff_ != 0) {
            switcher_->run();
        } else {
            switcher_->stopAllPorts();
        }
    }
}

void JKRN_packet_sniffer::access(int output, JLinkObj&, const JDataType& value) {
    // The unsigned cast turns a negative output into a huge value, so one comparison rejects both
    // ends; with 3 slots only 0..17 pass.
    if (!valid_ || !switcher_ || static_cast<unsigned>(output) >= outputsPerNode * nNodes) {
        return;
    }
    // Example: output 14 gives slot 2 and kind 2, the longitude of the third slot.
    const unsigned slot = static_cast<unsigned>(output) / outputsPerNode;
    const int kind = output % outputsPerNode;
    if (kind == nodeIdKind) {
        // The node id is read by slot from the manager with no node object; the other kinds return
        // without writing when the slot has no node.
        writeInteger(value, switcher_->nodeIdAt(slot));
        return;
    }
    qs_krn_nodeHandler* node = switcher_->nodeAt(slot);
    if (!node) {
        return;
    }
    switch (kind) {
    case latitudeKind:
        writeReal(value, node->latitude);
        break;
    case longitudeKind:
        writeReal(value, node->longitude);
        break;
    case utcKind:
        writeInteger(value, node->utcMs);
        break;
    case healthKind:
        writeInteger(value, node->health());
        break;
    default:
        // Only idleTimeKind reaches here, since kind lies in 0..5 and every other kind has its
        // case.
        writeReal(value, node->idleTime());
        break;
    }
}

bool JKRN_packet_sniffer::updateNNodes(unsigned int n) {
    // Example: n 0 becomes 1 and n 200 becomes 128; with n 3, outputCount becomes 18. An unchanged
    // clamped count returns false without touching outputCount.
    if (n < 1) {
        n = 1;
    } else if (n > maxNodeSlots) {
        n = maxNodeSlots;
    }
    if (n == nNodes) {
        return false;
    }
    nNodes = n;
    outputCount = static_cast<int>(outputsPerNode * n);
    return true;
}

// ---- face ----

void JKRN_packet_sniffer::paint(JGraphics g, double dx, double dy, JRegion& clip, double scale) {
    JAddObj::paint(g, dx, dy, clip, scale);
    const JRect extent = getIExtent(dx, dy, scale);
    // depth2 sets both the square's offset from the extent's corner and its size.
    const int d = depth2;
    g.setJColor(moduleColor);
    g.fill3DRect(toInt(std::int64_t{extent.x} + d), toInt(std::int64_t{extent.y} + d), d, d, 3);
}

JString JKRN_packet_sniffer::inputTag(int index) {
    switch (index) {
    case 0:
        return JString("clock");
    case 1:
        return JString("on off");
    default:
        return JString("ERROR");
    }
}

JString JKRN_packet_sniffer::outputTag(int index) {
    // Outputs past the current slot count get ERROR; the printed node number is the slot index,
    // counted from 0.
    if (static_cast<unsigned>(index) >= outputsPerNode * nNodes) {
        return JString("ERROR");
    }
    char tag[64];
    std::snprintf(tag, sizeof tag, "%s of node %d\n", kindWords[index % outputsPerNode],
                  index / outputsPerNode);
    return JString(tag);
}

int JKRN_packet_sniffer::inputType(int) {
    return JIntegerData::id;
}

int JKRN_packet_sniffer::outputType(int index) {
    // Example: index 9 has kind 3, utc, so it is an integer; kinds 1, 2 and 5 are reals.
    switch (index % outputsPerNode) {
    case latitudeKind:
    case longitudeKind:
    case idleTimeKind:
        return JRealData::id;
    default:
        return JIntegerData::id;
    }
}

void JKRN_packet_sniffer::draw(JGraphics g, int x, int y, int width, int height) {
    char ports[32];
    char nodes[32];
    std::snprintf(ports, sizeof ports, "%d ports", switcher_ ? static_cast<int>(switcher_->portCount) : 0);
    std::snprintf(nodes, sizeof nodes, "%d nodes", switcher_ ? static_cast<int>(switcher_->count) : 0);
    // Three rows, each a third of the height: height 120 gives a = 10, t = 40, b = 80, so the rows
    // start at y + 10, y + 40 and y + 70.
    const std::int64_t a = height / 12;
    const std::int64_t t = height / 3;
    const std::int64_t b = (std::int64_t{2} * height) / 3;
    drawText(g, JString("KRN"), JRect(x, toInt(y + a), width, toInt(t)));
    drawText(g, JString(ports), JRect(x, toInt(y + t), width, toInt(t)));
    drawText(g, JString(nodes), JRect(x, toInt(y + b - a), width, toInt(t)));
}

bool JKRN_packet_sniffer::inputAllowed(int index) {
    // An input takes a link only while it has none, so each input has at most one source.
    return inputSet(index).linkCount() == 0;
}

bool JKRN_packet_sniffer::outputAllowed(int) {
    return true;
}

int JKRN_packet_sniffer::outputPositions() const {
    // Example: two slots give 12 outputs and 13 layout positions; outputArea and outputPoint space
    // the connectors by this count.
    return static_cast<int>(outputsPerNode * nNodes + 1);
}

JFRect JKRN_packet_sniffer::inputArea(int index) {
    return topArea(index, 0, 2, 0.25, 0.5, 6);
}

JFRect JKRN_packet_sniffer::outputArea(int index) {
    return rightArea(index, 0, outputPositions(), 0.01, 0.99, 6);
}

int JKRN_packet_sniffer::inputFace(int) {
    return 1;
}

int JKRN_packet_sniffer::outputFace(int) {
    return 2;
}

JFPoint JKRN_packet_sniffer::inputPoint(int index, JLinkObj& link) {
    return topPoint(index, link, 0, 2, 0.25, 0.5);
}

JFPoint JKRN_packet_sniffer::outputPoint(int index, JLinkObj& link) {
    return rightPoint(index, link, 0, outputPositions(), 0.01, 0.99);
}

void JKRN_packet_sniffer::addButton(JComponent* component) {
    // The host sees this prototype only while the call lasts.
    const JKRN_packet_sniffer prototype;
    addModuleButton(component, prototype);
}

// ---- properties and saved state ----

JArray JKRN_packet_sniffer::getProperties() {
    JArray list = JAddObj::getProperties();
    // updateProperty matches these by name, so the order of the list does not matter there.
    list.append(JFileProperty("node file name", nodeFileName_, nodeFileFilter_));
    list.append(JFileProperty("port file name", portFileName_, portFileFilter_));
    list.append(JIntegerProperty("MAX packet size", packetMAXSize_, packetMAXSizeLower, packetMAXSizeUpper));
    list.append(JIntegerProperty("packet buffer size", packetBufferSize_, packetBufferSizeLower,
                                 packetBufferSizeUpper));
    list.append(JRealProperty("medium threshold", mediumThreshold_, 5, 3));
    list.append(JRealProperty("bad threshold", badThreshold_, 5, 3));
    list.append(JIntegerListProperty("version", 0, JArray(versionTexts)));
    return list;
}

unsigned char JKRN_packet_sniffer::updateProperty(JProperty& property) {
    if (JAddObj::updateProperty(property)) {
        return 1;
    }
    const JString name = property.getName();
    // A property of another class than the one listed under its name is not this module's.
    if (name == "node file name" || name == "port file name") {
        // A candidate replaces the stored name only when the manager loads it; with no manager or
        // a failed load the name stays and the call still returns 1.
        auto* file = dynamic_cast<JStringProperty*>(&property);
        if (!file) {
            return 0;
        }
        const JString candidate = file->value;
        if (name == "node file name") {
            if (switcher_ && switcher_->loadNodeFile(candidate.c_str())) {
                nodeFileName_ = candidate;
                updateNNodes(switcher_->count);
            }
        } else if (switcher_ && switcher_->loadPortFile(candidate.c_str())) {
            portFileName_ = candidate;
        }
        repaint();
        return 1;
    }
    if (name == "MAX packet size" || name == "packet buffer size") {
        auto* size = dynamic_cast<JIntegerProperty*>(&property);
        if (!size) {
            return 0;
        }
        (name == "MAX packet size" ? packetMAXSize_ : packetBufferSize_) = size->value;
        return 1;
    }
    if (name == "medium threshold" || name == "bad threshold") {
        auto* threshold = dynamic_cast<JRealProperty*>(&property);
        if (!threshold) {
            return 0;
        }
        (name == "medium threshold" ? mediumThreshold_ : badThreshold_) = threshold->value;
        if (switcher_) {
            switcher_->setThresholds(mediumThreshold_, badThreshold_);
        }
        return 1;
    }
    return 0;
}

void JKRN_packet_sniffer::writeContent(JOutputStream& out) {
    JAddObj::writeContent(out);
    // Saved under the same keys readContent reads: file names as objects, sizes as integers,
    // thresholds as doubles.
    putObject(out, "node file name", nodeFileName_);
    putObject(out, "port file name", portFileName_);
    putInteger(out, "MAX packet size", packetMAXSize_);
    putInteger(out, "packet buffer size", packetBufferSize_);
    putDouble(out, "medium threshold", mediumThreshold_);
    putDouble(out, "bad threshold", badThreshold_);
}

void JKRN_packet_sniffer::readContent(JDictionary& in) {
    JAddObj::readContent(in);
    // Unlike startup and updateProperty, the saved name is kept even when the load fails or no
    // manager exists yet, so a later startup tries it again.
    if (auto* name = dynamic_cast<JString*>(getObject(in, "node file name"))) {
        const JString candidate = *name;
        if (switcher_ && switcher_->loadNodeFile(candidate.c_str())) {
            updateNNodes(switcher_->count);
        }
        nodeFileName_ = candidate;
    }
    if (auto* name = dynamic_cast<JString*>(getObject(in, "port file name"))) {
        const JString candidate = *name;
        const bool loaded = switcher_ && switcher_->loadPortFile(candidate.c_str());
        portFileName_ = candidate;
        if (loaded) {
            // After a port file loads, output 0 is announced.
            broadcast(0);
        }
    }
    // Missing keys read 0 or 0.0; settingOrDefault turns out-of-limit sizes into defaults at
    // startup, but the thresholds are used as read.
    packetMAXSize_ = getInteger(in, "MAX packet size", 0);
    packetBufferSize_ = getInteger(in, "packet buffer size", 0);
    mediumThreshold_ = getDouble(in, "medium threshold", 0.0);
    badThreshold_ = getDouble(in, "bad threshold", 0.0);
    if (switcher_) {
        switcher_->setThresholds(mediumThreshold_, badThreshold_);
    }
    // isValid returns true, so reading saved state re-enables a closed module.
    valid_ = isValid();
}
