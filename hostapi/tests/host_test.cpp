// The host side in one process: registration at library load, cloning, links and the
// broadcast -> engine -> access path, value conversion between kinds.
#include <hostapi/JModuleHost.h>
#include <hostapi/JModuleLibrary.h>
#include <hostapi/JRegistry.h>
#include <hostapi/JValue.h>
#include <hostapi/hostapi.h>

#include "CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Records every value announced to it as "input:value".
class Recorder : public JModuleObj {
  public:
    // inputCount belongs to the base class, so it is set in the body. type_ chooses the kind of
    // value each pull asks for.
    explicit Recorder(int inputs, int type) : type_(type) { inputCount = inputs; }
    const char* className() const override { return "Recorder"; }
    // A clone copies seen along with type_.
    JObject* clone() const override { return new Recorder(*this); }
    // Called when an input hears an announcement. A fresh value of the recorder's kind is pulled
    // through the link, so a producer that writes nothing shows that value's starting state.
    void engine(int input, JLinkObj& link) override {
        auto value = makeValue(type_);
        link.access(*value);
        seen.push_back(std::to_string(input) + ":" + valueText(*value));
    }
    std::vector<std::string> seen;

  private:
    int type_;
};

// Announces an integer on output 0 that consumers pull.
class Counter : public JModuleObj {
  public:
    Counter() { outputCount = 1; }
    const char* className() const override { return "Counter"; }
    JObject* clone() const override { return new Counter(*this); }
    // Treats the supplied value as integer data and stores count into the variable it wraps, the
    // cast that ValueTest.WrappersReachTheCallersVariable exercises.
    void access(int, JLinkObj&, const JDataType& value) override { (int&)(const JIntegerData&)value = count; }
    int count = 0;
};

// Output 0 declares bytes or a block and, while `write` is set, writes `bytes` into it.
class BlockSource : public JModuleObj {
  public:
    // outputType tells a link which kind output 0 declares. It is bytes or block data, depending
    // on the constructor argument.
    explicit BlockSource(int type) : type_(type) { outputCount = 1; }
    const char* className() const override { return "BlockSource"; }
    JObject* clone() const override { return new BlockSource(*this); }
    int outputType(int) override { return type_; }
    // Writes only when the value handed in has the declared kind. The bytes-and-blocks test
    // expects a pull of the other kind to still receive the bytes, so the other kind is not passed
    // straight to this method.
    void access(int, JLinkObj&, const JDataType& value) override {
        if (write && value.type() == type_)
            (type_ == JBytesData::id ? static_cast<const JBytesData&>(value).value()
                                     : static_cast<const JBlockData&>(value).value()) = JBlock(bytes);
    }
    bool write = true;
    std::string bytes;

  private:
    int type_;
};

class HostTest : public ::testing::Test {
  protected:
    // Also checks that the echo library adds exactly one class, JTestEchoObj. This runs once for
    // the suite.
    static void SetUpTestSuite() {
        std::vector<std::string> added;
        std::string error;
        ASSERT_TRUE(JModuleLibrary::load(TEST_ECHO_LIBRARY, added, error)) << error;
        ASSERT_EQ(added, std::vector<std::string>{"JTestEchoObj"});
    }
};

TEST_F(HostTest, LibraryRegistersItsClassOnceAtLoad) {
    ASSERT_NE(JRegistry::instance().find("JTestEchoObj"), nullptr);
    std::vector<std::string> added;
    std::string error;
    // Loading again runs no initializer and adds nothing.
    ASSERT_TRUE(JModuleLibrary::load(TEST_ECHO_LIBRARY, added, error));
    EXPECT_TRUE(added.empty());
    // A library that registers nothing loads without error and adds no names. A missing file
    // fails, with its name in the error.
    ASSERT_TRUE(JModuleLibrary::load(TEST_EMPTY_LIBRARY, added, error)) << error;
    EXPECT_TRUE(added.empty());
    EXPECT_FALSE(JModuleLibrary::load("/nonexistent/libnothing.so", added, error));
    EXPECT_NE(error.find("libnothing.so"), std::string::npos);
    const auto names = JRegistry::instance().names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "JTestEchoObj"), 1);
}

// Registration is by class name, and the first prototype wins.
TEST_F(HostTest, RegisterKeepsFirstPrototypeAndReturnsItsName) {
    Counter c;
    char* name = c.Register();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Counter");
    Counter other;
    other.count = 9;
    // EXPECT_EQ on char pointers compares addresses, so the second registration must hand back the
    // very same name string.
    EXPECT_EQ(other.Register(), name);
    auto made = JRegistry::instance().create("Counter");
    ASSERT_NE(made, nullptr);
    // create works from the first prototype, whose count is 0, not the later instance's 9.
    EXPECT_EQ(static_cast<Counter*>(made.get())->count, 0);
    EXPECT_EQ(JRegistry::instance().create("NoSuchClass"), nullptr);
}

// Output 1 of a is linked to a recorder before cloning. The clone must have no links and not be
// started, yet carry a's settings until it is changed.
TEST_F(HostTest, ClonesAreIndependentAndCarryNoLinks) {
    JModuleHost host;
    std::string error;
    JModuleObj* a = host.create("JTestEchoObj", error);
    ASSERT_NE(a, nullptr) << error;
    JStringProperty prefix("prefix", "a:");
    ASSERT_EQ(a->updateProperty(prefix), 1);
    // adopt takes ownership and returns the raw pointer, which is cast back to the type just made.
    Recorder* rec = static_cast<Recorder*>(host.adopt(std::make_unique<Recorder>(3, JStringData::id)));
    ASSERT_NE(host.link(*a, 1, *rec, 0), nullptr);

    // clone returns a bare pointer, so unique_ptr owns the copy.
    std::unique_ptr<JObject> copy(a->clone());
    auto* b = dynamic_cast<JModuleObj*>(copy.get());
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->className(), "JTestEchoObj");
    EXPECT_EQ(b->outputSet(1).linkCount(), 0);
    EXPECT_EQ(a->outputSet(1).linkCount(), 1);
    EXPECT_FALSE(b->isStarted());
    // The copy took the setting, and changing it leaves the original alone.
    auto text = [](JModuleObj& m) {
        JOutputStream out;
        m.writeContent(out);
        return out.toJson();
    };
    EXPECT_EQ(text(*a), text(*b));
    JStringProperty other("prefix", "b:");
    b->updateProperty(other);
    EXPECT_NE(text(*a), text(*b));
    const JObject* prototype = JRegistry::instance().find("JTestEchoObj");
    std::unique_ptr<JObject> fresh(prototype->clone());
    // A clone of the registered prototype keeps the default prefix, so it differs from a, whose
    // prefix was set to "a:".
    EXPECT_NE(text(*static_cast<JModuleObj*>(fresh.get())), text(*a));
}

// Both echo modules are started before linking. The checks come straight after broadcast, so the
// whole chain must run before broadcast returns.
TEST_F(HostTest, ChainBroadcastEngineAccess) {
    JModuleHost host;
    std::string error;
    JModuleObj* first = host.create("JTestEchoObj", error);
    JModuleObj* second = host.create("JTestEchoObj", error);
    ASSERT_TRUE(first && second) << error;
    host.startup(*first);
    host.startup(*second);
    auto* counter = static_cast<Counter*>(host.adopt(std::make_unique<Counter>()));
    auto* ints = static_cast<Recorder*>(host.adopt(std::make_unique<Recorder>(3, JIntegerData::id)));
    auto* texts = static_cast<Recorder*>(host.adopt(std::make_unique<Recorder>(3, JStringData::id)));
    ASSERT_TRUE(host.link(*counter, 0, *first, 0));
    ASSERT_TRUE(host.link(*first, 0, *second, 0));
    for (int o = 0; o < 3; ++o) {
        ASSERT_TRUE(host.link(*second, o, *ints, o));
        ASSERT_TRUE(host.link(*second, o, *texts, o));
    }
    counter->count = 5;
    // The integer recorder reads "v=10" as 0 because text with no leading number converts to 0. It
    // reads the real 10 × 0.5 = 5 as 5.
    counter->broadcast(0);
    // 5 -> first doubles to 10 -> second doubles to 20, gives "v=10" and 10 * 0.5; each output
    // reaches both recorders in link order, the text recorder seeing numbers as text.
    EXPECT_EQ(ints->seen, (std::vector<std::string>{"0:20", "1:0", "2:5"}));
    EXPECT_EQ(texts->seen, (std::vector<std::string>{"0:20", "1:v=10", "2:5"}));
}

// Counters have only output 0, and echo has inputs 0 and 1. Input 0 takes one link, and input 1
// takes one from a second counter.
TEST_F(HostTest, LinksFollowWhatTheModulesAllow) {
    JModuleHost host;
    std::string error;
    JModuleObj* echo = host.create("JTestEchoObj", error);
    auto* c1 = static_cast<Counter*>(host.adopt(std::make_unique<Counter>()));
    auto* c2 = static_cast<Counter*>(host.adopt(std::make_unique<Counter>()));
    EXPECT_EQ(echo->inputSet(0).linkCount(), 0);
    JLinkObj* first = host.link(*c1, 0, *echo, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(echo->inputSet(0).linkCount(), 1);
    EXPECT_EQ(host.link(*c2, 0, *echo, 0), nullptr) << "the echo input takes one link";
    EXPECT_NE(host.link(*c2, 0, *echo, 1), nullptr);
    struct Case {
        int output, input;
    } refused[] = {{1, 1}, {-1, 1}, {0, 2}, {0, -1}};
    // Refused pairs name an output or input outside those ranges, including negatives.
    for (auto c : refused)
        EXPECT_EQ(host.link(*c1, c.output, *echo, c.input), nullptr) << c.output << "->" << c.input;
    host.unlink(first);
    EXPECT_EQ(echo->inputSet(0).linkCount(), 0);
    // Asking for an input set outside the range gives an empty set rather than failing.
    EXPECT_EQ(echo->inputSet(99).linkCount(), 0);
    EXPECT_EQ(echo->inputSet(-1).linkAt(0), nullptr);
}

// Broadcasting on outputs that do not exist or have no links does nothing. Passing means only that
// the run returns without crashing or hanging.
TEST_F(HostTest, BroadcastsOnMissingOutputsAndLoopsEndQuietly) {
    JModuleHost host;
    std::string error;
    JModuleObj* a = host.create("JTestEchoObj", error);
    JModuleObj* b = host.create("JTestEchoObj", error);
    for (int o : {-1, 0, 3, 1000})
        a->broadcast(o); // nothing linked or no such output
    // A loop: a.out0 -> b.in0 -> b.out0 -> a.in0; nesting stops at the host's depth limit.
    auto* counter = static_cast<Counter*>(host.adopt(std::make_unique<Counter>()));
    // The loop goes a.out0 → b.in0 and b.out0 → a.in1, and the counter feeds a.in0, which starts
    // it.
    ASSERT_TRUE(host.link(*a, 0, *b, 0));
    ASSERT_TRUE(host.link(*b, 0, *a, 1));
    ASSERT_TRUE(host.link(*counter, 0, *a, 0));
    counter->count = 1;
    counter->broadcast(0);
    SUCCEED();
}

TEST_F(HostTest, ProducerRemovedBeforeItsConsumerLeavesValuesAlone) {
    JModuleHost host;
    auto* counter = static_cast<Counter*>(host.adopt(std::make_unique<Counter>()));
    auto* rec = static_cast<Recorder*>(host.adopt(std::make_unique<Recorder>(1, JIntegerData::id)));
    JLinkObj* link = host.link(*counter, 0, *rec, 0);
    ASSERT_NE(link, nullptr);
    // Removing the producer also removes its link from the consumer's input.
    host.remove(counter);
    EXPECT_EQ(rec->inputSet(0).linkCount(), 0);

    // A link that outlives its producer carries nothing.
    auto producer = std::make_unique<Counter>();
    // The link is built directly, outside any host, so nothing removes it when the producer is
    // destroyed.
    Recorder consumer(1, JIntegerData::id);
    JLinkObj loose(*producer, 0, consumer, 0);
    producer.reset();
    int value = 77;
    // The temporary wrapper refers to value, so any write by a pull would show in it.
    loose.access(JIntegerData(value));
    EXPECT_EQ(value, 77);
}

// quiet leads from a module whose access writes nothing. counting leads from the counter. Both
// links go into the same consumer, on inputs 0 and 1.
TEST_F(HostTest, PullsOfAnotherKindConvertWhatTheProducerWritesAndKeepValuesItDoesNot) {
    JModuleObj silent; // the host default access writes nothing
    silent.outputCount = 1;
    Counter counter;
    Recorder consumer(2, JStringData::id);
    // Links are made directly between stack objects, so no host is involved.
    JLinkObj quiet(silent, 0, consumer, 0);
    JLinkObj counting(counter, 0, consumer, 1);
    struct Case {
        JLinkObj* link;
        int count;
        int kind;
        std::string held;
        std::string expect;
    };
    // The held values convert to exactly what the counter writes, so only a second look shows that
    // it wrote.
    const Case cases[] = {
        {&quiet, 0, JStringData::id, "keep me", "keep me"}, {&quiet, 0, JRealData::id, "2.5", "2.5"},
        {&counting, 3, JRealData::id, "3.7", "3"},          {&counting, 0, JStringData::id, "abc", "0"},
        {&counting, 7, JStringData::id, "7 apples", "7"},   {&counting, 0, JRealData::id, "-0.4", "0"},
        {&counting, 5, JRealData::id, "2.5", "5"},          {&counting, 4, JStringData::id, "4", "4"},
    };
    // The held text is first converted into the kind, then the pull runs. With count 5, kind real
    // and held "2.5": the real starts at 2.5, the counter writes 5, and the text reads "5". On
    // quiet, 2.5 stays.
    for (const Case& c : cases) {
        counter.count = c.count;
        auto value = makeValue(c.kind);
        auto held = makeValue(JStringData::id);
        // The held value always starts as text, so copyValue also exercises the text-to-kind
        // conversion that sets the starting value.
        static_cast<JStringData&>(*held).value() = JString(c.held);
        copyValue(*held, *value);
        c.link->access(*value);
        EXPECT_EQ(valueText(*value), c.expect) << c.held << " from " << c.count;
    }
}

// For each producer kind the pull asks for the other kind. The bytes tried include NUL, 0xff, CR
// and LF, then nothing, then the text already held.
TEST_F(HostTest, BytesAndBlocksPassBetweenTheTwoKindsAsTheyAre) {
    Recorder consumer(1, JStringData::id);
    for (int producerKind : {JBytesData::id, JBlockData::id}) {
        // The pulled kind is always the opposite of the producer's.
        const int pulledKind = producerKind == JBytesData::id ? JBlockData::id : JBytesData::id;
        BlockSource source(producerKind);
        JLinkObj link(source, 0, consumer, 0);
        // held is reused across pulls. Each temporary wrapper refers to it, so a write lands in
        // held.
        JBlock held(std::string("held"));
        auto pull = [&] {
            if (pulledKind == JBlockData::id)
                link.access(JBlockData(held));
            else
                link.access(JBytesData(held));
        };
        // The empty case comes between two non-empty ones, so it shows that an empty write
        // replaces the held bytes and is not taken as nothing written.
        for (const std::string& bytes :
             {std::string("$GP\0\xff\r\n", 7), std::string(), std::string("held")}) {
            source.bytes = bytes;
            pull();
            EXPECT_EQ(held.bytes(), bytes) << producerKind;
        }
        // With write off the source writes nothing, and the previous bytes in held must stay.
        source.write = false;
        held = JBlock(std::string("kept"));
        pull();
        EXPECT_EQ(held.bytes(), "kept") << "nothing written leaves the value alone";
    }
}

// sameValue must agree with comparing the texts of the two reals. The pairs cover signed zeros,
// NaNs of either sign, and 0.1 + 0.2 against 0.3, which differ in their last bits.
TEST(ValueTest, SameValueAsTheTextShowsIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto real = [](double v) {
        auto d = makeValue(JRealData::id);
        static_cast<JRealData&>(*d).value() = v;
        return d;
    };
    const struct {
        double a, b;
    } reals[] = {{1.5, 1.5}, {0.0, -0.0}, {nan, nan}, {nan, -nan}, {1.0, nan}, {0.1 + 0.2, 0.3}};
    for (const auto& c : reals)
        EXPECT_EQ(sameValue(*real(c.a), *real(c.b)), valueText(*real(c.a)) == valueText(*real(c.b)))
            << c.a << " " << c.b;
    auto integer = makeValue(JIntegerData::id);
    // An integer and a real that are both zero are still different because their kinds differ.
    EXPECT_FALSE(sameValue(*integer, *real(0.0))) << "different kinds";
    JBlock block(std::string("a\0b", 3));
    JString text(std::string("a\0b", 3));
    // A block and a string holding the same three bytes, NUL included, count as the same value.
    EXPECT_TRUE(sameValue(JBlockData(block), JStringData(text))) << "texts and bytes alike";
}

TEST(ValueTest, ConversionsBetweenKinds) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // A factory rather than a value, so each row builds its source afresh.
        std::function<std::unique_ptr<JDataType>()> from;
        int to;
        std::string expect;
    };
    auto integer = [](int v) {
        return [v] {
            auto d = makeValue(JIntegerData::id);
            static_cast<JIntegerData&>(*d).value() = v;
            return d;
        };
    };
    auto real = [](double v) {
        return [v] {
            auto d = makeValue(JRealData::id);
            static_cast<JRealData&>(*d).value() = v;
            return d;
        };
    };
    auto text = [](std::string v) {
        return [v] {
            auto d = makeValue(JStringData::id);
            static_cast<JStringData&>(*d).value() = JString(v);
            return d;
        };
    };
    // Reals convert to integers by truncating toward zero (-2.9 gives -2), are held within the int
    // range, and NaN gives 0. Text gives its leading number after spaces, and 0 when there is
    // none. A real becomes the shortest text that reads back to it, here 17 significant digits.
    const Case cases[] = {
        {"int to real", integer(-7), JRealData::id, "-7"},
        {"int to text", integer(42), JStringData::id, "42"},
        {"real truncates", real(-2.9), JIntegerData::id, "-2"},
        {"real clamps", real(1e12), JIntegerData::id, "2147483647"},
        {"infinity clamps", real(-inf), JIntegerData::id, "-2147483648"},
        {"NaN is zero", real(std::nan("")), JIntegerData::id, "0"},
        {"real shortest text", real(11.516666666666667), JStringData::id, "11.516666666666667"},
        {"text leading number", text("  -12abc"), JIntegerData::id, "-12"},
        {"text no number", text("abc"), JIntegerData::id, "0"},
        {"text overflow clamps", text("99999999999999999999"), JIntegerData::id, "2147483647"},
        {"text to real", text("48.1173 N"), JRealData::id, "48.1173"},
        {"text to bytes", text(std::string("a\0b", 3)), JBytesData::id, "a\\x00b"},
        {"text escapes", text("x\n\r\t\\\x7f\xc3"), JBlockData::id, "x\\n\\r\\t\\\\\\x7F\\xC3"},
    };
    for (const auto& c : cases) {
        auto from = c.from();
        auto to = makeValue(c.to);
        // makeValue can give null, so the row stops before that value is used.
        ASSERT_TRUE(to) << c.name;
        EXPECT_TRUE(copyValue(*from, *to)) << c.name;
        EXPECT_EQ(valueText(*to), c.expect) << c.name;
    }
    // Ids that name no kind, such as 0 and 99, give null.
    EXPECT_EQ(makeValue(0), nullptr);
    EXPECT_EQ(makeValue(99), nullptr);
}

// A host may set a locale whose decimal point is a comma and whose digits are grouped; numbers
// in text still read and write with "." and no grouping: value conversions, saved state, SVG.
TEST(ValueTest, NumbersInTextIgnoreACommaDecimalLocale) {
    // The guard object lasts for the whole test. When the locale is not installed the test stops
    // with a hint.
    const CommaDecimalLocale comma;
    ASSERT_TRUE(comma.ok()) << CommaDecimalLocale::name << " is missing: run tools/install-deps.sh";
    const struct {
        const char* text;
        const char* real; // as the real reads back in text
    } conversions[] = {{"48.1173 N", "48.1173"}, {" -2.5e1x", "-25"}, {"1,5", "1"}, {"12345.5", "12345.5"}};
    // "1,5" reads as 1 because the comma is not taken as a decimal point. " -2.5e1x" reads as -25
    // despite the space and the trailing x. "12345.5" is written back without grouping.
    for (const auto& c : conversions) {
        JString text(c.text);
        double real = 0.0;
        EXPECT_TRUE(copyValue(JStringData(text), JRealData(real))) << c.text;
        EXPECT_EQ(valueText(JRealData(real)), c.real) << c.text;
        // Copying back writes the real's text into the same string, so text.str() holds the real
        // as text.
        EXPECT_TRUE(copyValue(JRealData(real), JStringData(text))) << c.text;
        EXPECT_EQ(text.str(), c.real) << c.text;
    }

    JOutputStream out;
    JObject::putDouble(out, "r", 0.1 + 0.2);
    // 0.1 + 0.2 is written with 17 significant digits, so it reads back bit-equal. toJson writes
    // compactly, with no spaces.
    EXPECT_EQ(out.toJson(), R"({"r":0.30000000000000004})");
    JDictionary in;
    ASSERT_TRUE(in.fromJson(out.toJson()));
    EXPECT_EQ(JObject::getDouble(in, "r"), 0.1 + 0.2);

    JGraphics g;
    g.fillRect(1000, -2000, 12345, 1234);
    const std::string svg = g.svg(1600, 1200);
    EXPECT_NE(svg.find(R"(width="1600" height="1200" viewBox="0 0 1600 1200")"), std::string::npos) << svg;
    // Large and negative coordinates appear with no grouping separators.
    EXPECT_NE(svg.find(R"(<rect x="1000" y="-2000" width="12345" height="1234")"), std::string::npos) << svg;
}

TEST(ValueTest, WrappersReachTheCallersVariable) {
    int member = 3;
    // The wrapper holds a reference, so writing through it, even when it is const, changes member.
    const JIntegerData wrapper(member);
    (int&)wrapper = 8;
    EXPECT_EQ(member, 8);
    JBlock block;
    JBlockData bytes(block);
    // Assigning through the block wrapper replaces the caller's block.
    static_cast<JBlock&>(bytes) = JBlock("xy", 2);
    EXPECT_EQ(JString(block), "xy");
    // A default-built wrapper still reports its kind's static id.
    EXPECT_EQ(JIntegerData::id, JIntegerData().type());
    const int ids[] = {JIntegerData::id, JRealData::id, JStringData::id, JBytesData::id, JBlockData::id};
    // Compares each of the ten pairs once, so no two kinds share an id.
    for (int i = 0; i < 5; ++i)
        for (int k = i + 1; k < 5; ++k)
            EXPECT_NE(ids[i], ids[k]);
}

} // namespace
