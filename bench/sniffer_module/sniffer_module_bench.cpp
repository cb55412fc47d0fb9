// One rising clock edge of the node sniffer module with 128 node slots, through the host layer:
// the port service, 768 announcements and, for each, the consumer's pull of the value.
// The port is loaded but not running (starting it would join a multicast group on a real
// interface), so the service part is the visit of a stopped port.
#include "hostapi/JModuleHost.h"
#include "hostapi/JModuleLibrary.h"
#include "hostapi/hostapi.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ClockDriver : public JAddObj {
  public:
    ClockDriver() { outputCount = 1; }
    JObject* clone() const override { return nullptr; }
    void access(int, JLinkObj&, const JDataType& value) override {
        if (value.type() == JIntegerData::id) {
            static_cast<const JIntegerData&>(value).value() = level_;
        }
    }
    void clock(int level) {
        level_ = level;
        broadcast(0);
    }

  private:
    int level_ = 0;
};

// Pulls every announced value into storage of its own kind, without allocating.
class Puller : public JAddObj {
  public:
    explicit Puller(std::vector<int> types)
        : types_(std::move(types)), ints_(types_.size()), reals_(types_.size()) {
        inputCount = static_cast<int>(types_.size());
    }
    JObject* clone() const override { return nullptr; }
    int inputType(int index) override { return types_[static_cast<size_t>(index)]; }
    void engine(int input, JLinkObj& link) override {
        const auto i = static_cast<size_t>(input);
        if (types_[i] == JRealData::id) {
            link.access(JRealData(reals_[i]));
        } else {
            link.access(JIntegerData(ints_[i]));
        }
        ++pulls;
    }
    long pulls = 0;

  private:
    std::vector<int> types_;
    std::vector<int> ints_;
    std::vector<double> reals_;
};

void BM_ClockEdge128Slots(benchmark::State& state) {
    std::vector<std::string> added;
    std::string error;
    if (!JModuleLibrary::load(SNIFFER_LIBRARY, added, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "sniffer-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        std::ofstream nodes(dir + "/n.nod");
        for (int id = 1; id <= 128; ++id) {
            nodes << id << " node" << id << "\n";
        }
        std::ofstream(dir + "/p.mcp") << "yard 239.192.40.1 47200\n";
    }

    JModuleHost host;
    JModuleObj* sniffer = host.create("JKRN_packet_sniffer", error);
    if (!sniffer) {
        state.SkipWithError(error.c_str());
        return;
    }
    host.startup(*sniffer);
    JArray properties = sniffer->getProperties();
    for (int i = 0; i < properties.size(); ++i) {
        auto* file = dynamic_cast<JFileProperty*>(properties.elementAt(i));
        if (file) {
            file->value = JString(dir + (file->getName() == "node file name" ? "/n.nod" : "/p.mcp"));
            sniffer->updateProperty(*file);
        }
    }
    std::filesystem::remove_all(dir);
    if (sniffer->outputCount != 768) {
        state.SkipWithError("node file did not load");
        return;
    }
    auto* driver = static_cast<ClockDriver*>(host.adopt(std::make_unique<ClockDriver>()));
    std::vector<int> types;
    for (int o = 0; o < sniffer->outputCount; ++o) {
        types.push_back(sniffer->outputType(o));
    }
    auto* puller = static_cast<Puller*>(host.adopt(std::make_unique<Puller>(types)));
    host.link(*driver, 0, *sniffer, 0);
    for (int o = 0; o < sniffer->outputCount; ++o) {
        host.link(*sniffer, o, *puller, o);
    }

    for (auto _ : state) {
        driver->clock(0);
        driver->clock(1);
    }
    state.SetItemsProcessed(puller->pulls);
    state.counters["pulls_per_edge"] =
        static_cast<double>(puller->pulls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ClockEdge128Slots);

} // namespace

BENCHMARK_MAIN();
