// The module library exports its class and nothing else, so that plug-ins loaded into one host
// cannot clash through host value types or inline code.
#include "ExportedNames.h"

#include <gtest/gtest.h>

// Compares the complete set of names the built library exports with the class's own members. Any
// extra exported name fails the test, and so does any missing one.
TEST(JZellTimeCommandObjExports, TheClassAlone) {
    // There are 26 names in demangled form: the 23 declared members, the vtable and two typeinfo
    // entries. The copy constructor and assignment are listed because the header declares them out
    // of line.
    const std::set<std::string> expected = {
        "JZellTimeCommandObj::JZellTimeCommandObj()",
        "JZellTimeCommandObj::JZellTimeCommandObj(JZellTimeCommandObj const&)",
        "JZellTimeCommandObj::~JZellTimeCommandObj()",
        "JZellTimeCommandObj::operator=(JZellTimeCommandObj const&)",
        "JZellTimeCommandObj::writeContent(JOutputStream&)",
        "JZellTimeCommandObj::readContent(JDictionary&)",
        "JZellTimeCommandObj::className() const",
        "JZellTimeCommandObj::clone() const",
        "JZellTimeCommandObj::getProperties()",
        "JZellTimeCommandObj::updateProperty(JProperty&)",
        "JZellTimeCommandObj::inputTag(int)",
        "JZellTimeCommandObj::outputTag(int)",
        "JZellTimeCommandObj::outputType(int)",
        "JZellTimeCommandObj::draw(JGraphics, int, int, int, int)",
        "JZellTimeCommandObj::access(int, JLinkObj&, JDataType const&)",
        "JZellTimeCommandObj::inputAllowed(int)",
        "JZellTimeCommandObj::inputArea(int)",
        "JZellTimeCommandObj::outputArea(int)",
        "JZellTimeCommandObj::inputFace(int)",
        "JZellTimeCommandObj::outputFace(int)",
        "JZellTimeCommandObj::inputPoint(int, JLinkObj&)",
        "JZellTimeCommandObj::outputPoint(int, JLinkObj&)",
        "JZellTimeCommandObj::engine(int, JLinkObj&)",
        "vtable for JZellTimeCommandObj",
        "typeinfo for JZellTimeCommandObj",
        "typeinfo name for JZellTimeCommandObj",
    };
    // Comparing whole sets makes a failure print both sets, so surplus and missing names both
    // show.
    EXPECT_EQ(exportedNames(TICKCOMMAND_LIBRARY), expected);
}
