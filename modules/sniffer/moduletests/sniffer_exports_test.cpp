// The names the module library exports, read from its dynamic symbol table: its module class and
// its log class, nothing of the core or of the host, so two plug-ins in one host never clash.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

// Names of the standard library itself (namespaces std and __gnu_cxx carry default visibility, so
// their inline templates stay weak exports), and the function-type typeinfo that the undefined
// behaviour sanitizer's function check emits.
bool fromTheToolchain(const std::string& mangled) {
    for (const char* prefix : {"_ZSt", "_ZNSt", "_ZNKSt", "_ZTISt", "_ZTSSt", "_ZTVSt", "_ZTINSt", "_ZTSNSt",
                               "_ZTVNSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx", "_ZTIF", "_ZTSF"}) {
        if (mangled.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string demangled(const std::string& mangled) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : mangled;
}

// Defined names of the library's dynamic symbol table, demangled.
std::set<std::string> exportedNames(const std::string& library) {
    std::set<std::string> names;
    const std::string command =
        std::string(NM_PROGRAM) + " -D --defined-only --format=posix '" + library + "'";
    FILE* nm = ::popen(command.c_str(), "r");
    if (!nm) {
        ADD_FAILURE() << "cannot run " << command;
        return names;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, nm)) {
        // posix format: name, type, value, size
        std::string name(line);
        name = name.substr(0, name.find(' '));
        if (!name.empty() && !fromTheToolchain(name)) {
            names.insert(demangled(name));
        }
    }
    EXPECT_EQ(::pclose(nm), 0) << command;
    return names;
}

TEST(Exports, ModuleClassAndLogClassOnly) {
    const std::set<std::string> expected = {
        "JKRN_packet_sniffer::JKRN_packet_sniffer()",
        "JKRN_packet_sniffer::JKRN_packet_sniffer(JKRN_packet_sniffer const&)",
        "JKRN_packet_sniffer::~JKRN_packet_sniffer()",
        "JKRN_packet_sniffer::operator=(JKRN_packet_sniffer const&)",
        "JKRN_packet_sniffer::className() const",
        "JKRN_packet_sniffer::clone() const",
        "JKRN_packet_sniffer::startup()",
        "JKRN_packet_sniffer::reset()",
        "JKRN_packet_sniffer::close()",
        "JKRN_packet_sniffer::isValid() const",
        "JKRN_packet_sniffer::engine(int, JLinkObj&)",
        "JKRN_packet_sniffer::access(int, JLinkObj&, JDataType const&)",
        "JKRN_packet_sniffer::updateNNodes(unsigned int)",
        "JKRN_packet_sniffer::paint(JGraphics, double, double, JRegion&, double)",
        "JKRN_packet_sniffer::inputTag(int)",
        "JKRN_packet_sniffer::outputTag(int)",
        "JKRN_packet_sniffer::inputType(int)",
        "JKRN_packet_sniffer::outputType(int)",
        "JKRN_packet_sniffer::draw(JGraphics, int, int, int, int)",
        "JKRN_packet_sniffer::inputAllowed(int)",
        "JKRN_packet_sniffer::outputAllowed(int)",
        "JKRN_packet_sniffer::inputArea(int)",
        "JKRN_packet_sniffer::outputArea(int)",
        "JKRN_packet_sniffer::inputFace(int)",
        "JKRN_packet_sniffer::outputFace(int)",
        "JKRN_packet_sniffer::inputPoint(int, JLinkObj&)",
        "JKRN_packet_sniffer::outputPoint(int, JLinkObj&)",
        "JKRN_packet_sniffer::outputPositions() const",
        "JKRN_packet_sniffer::addButton(JComponent*)",
        "JKRN_packet_sniffer::getProperties()",
        "JKRN_packet_sniffer::updateProperty(JProperty&)",
        "JKRN_packet_sniffer::writeContent(JOutputStream&)",
        "JKRN_packet_sniffer::readContent(JDictionary&)",
        "vtable for JKRN_packet_sniffer",
        "typeinfo for JKRN_packet_sniffer",
        "typeinfo name for JKRN_packet_sniffer",
        "QS_OLog::QS_OLog()",
        "QS_OLog::~QS_OLog()",
        "QS_OLog::operator=(QS_OLog const&)",
        "QS_OLog::open(char const*, ...)",
        "QS_OLog::printf(char const*, ...)",
        "QS_OLog::close()",
        "QS_OLog::closeSoft()",
        "QS_OLog::isOpen() const",
        "QS_OLog::getFileName() const",
    };
    EXPECT_EQ(exportedNames(SNIFFER_LIBRARY), expected);
}

} // namespace
