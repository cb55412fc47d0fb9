// Cost of the host's data path (announce, deliver, pull) and of writing a saved state.
#include <hostapi/JModuleHost.h>
#include <hostapi/JValue.h>
#include <hostapi/hostapi.h>

#include <benchmark/benchmark.h>

namespace {

class Producer : public JModuleObj {
  public:
    Producer() { outputCount = 1; }
    int outputType(int) override { return type; }
    // Writes count through a cast to int or double, whichever kind type names. With a real
    // producer, a consumer that pulls an integer is handed a real.
    void access(int, JLinkObj&, const JDataType& value) override {
        if (type == JIntegerData::id)
            (int&)(const JIntegerData&)value = count;
        else
            (double&)(const JRealData&)value = count;
    }
    int type = JIntegerData::id;
    int count = 0;
};

class Consumer : public JModuleObj {
  public:
    // The number of inputs comes from range(0); the broadcast benchmark links every one of them to
    // the producer.
    explicit Consumer(int inputs) { inputCount = inputs; }
    void engine(int, JLinkObj& link) override {
        // Each delivery pulls an integer into last, and DoNotOptimize keeps that pull from being
        // dropped.
        link.access(JIntegerData(last));
        benchmark::DoNotOptimize(last);
    }
    int last = 0;
};

// One announcement reaching n consumers, each pulling an integer; range(1) picks a real producer,
// so every pull goes through a conversion.
void BM_Broadcast(benchmark::State& state) {
    JModuleHost host;
    auto* producer = static_cast<Producer*>(host.adopt(std::make_unique<Producer>()));
    producer->type = state.range(1) ? JRealData::id : JIntegerData::id;
    auto* consumer = host.adopt(std::make_unique<Consumer>(static_cast<int>(state.range(0))));
    // With range(0) = 768, one broadcast reaches 768 inputs, and items processed are iterations ×
    // 768.
    for (int i = 0; i < state.range(0); ++i)
        host.link(*producer, 0, *consumer, i);
    for (auto _ : state) {
        // The count goes up before each broadcast, so every announcement carries a new value.
        ++producer->count;
        producer->broadcast(0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Broadcast)->Args({1, 0})->Args({768, 0})->Args({768, 1});

// Each iteration writes 6 × 3 = 18 named entries into a fresh stream and then serialises it to
// JSON, so both steps are timed.
void BM_SaveState(benchmark::State& state) {
    for (auto _ : state) {
        JOutputStream out;
        for (int i = 0; i < 6; ++i) {
            JObject::putObject(out, "node file name", JString("/var/lib/nodes/field.nod"));
            JObject::putInteger(out, "MAX packet size", 250);
            JObject::putDouble(out, "medium threshold", 2.0);
        }
        benchmark::DoNotOptimize(out.toJson());
    }
}
BENCHMARK(BM_SaveState);

} // namespace

BENCHMARK_MAIN();
