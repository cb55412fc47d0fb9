// The names the module library exports, read from its dynamic symbol table: its module class and
// its log class, nothing of the core or of the host, so two plug-ins in one host never clash.
#include "ExportedNames.h"

#include <gtest/gtest.h>

namespace {

// The test passes only on an exact match: a name the library exports beyond this list fails it, as
// does a listed name that is missing.
TEST(Exports, ModuleClassAndLogClassOnly) {
    // Names are written in demangled form, with const and reference spelled as the demangler
    // prints them ("JKRN_packet_sniffer const&"). Besides the declared methods, the list holds the
    // copy constructor, copy assignment, destructor, vtable, typeinfo and typeinfo name of the
    // module class. It also holds the members of QS_OLog. No name from the core or from the host
    // is in it. Adding a method to either class means adding its name here.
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
    // Both sides are whole sets, so the order of names does not matter and a name listed twice
    // counts once. On a mismatch, gtest prints both sets, which shows which names were added or
    // lost.
    EXPECT_EQ(exportedNames(SNIFFER_LIBRARY), expected);
}

} // namespace
