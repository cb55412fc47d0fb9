// The module library registers its class when loaded and exports no name of its own, so that
// plug-ins loaded into one host cannot clash.
#include "ExportedNames.h"

#include <gtest/gtest.h>

TEST(JsatfixExports, NoNameOfItsOwn) {
    EXPECT_EQ(exportedNames(JSATFIX_LIBRARY), std::set<std::string>{});
}
