// Fuzzes node-file and port-file loading: the input is written to a real file and loaded as both.
#include "TempFolder.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_switcher.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempFolder files;
    const std::string path = files.write("input", std::string(reinterpret_cast<const char*>(data), size));
    qs_krn_switcher sw(250, 2);
    if (sw.loadNodeFile(path.c_str())) {
        for (unsigned s = 0; s <= sw.count; ++s) {
            (void)sw.nodeIdAt(s);
            if (qs_krn_nodeHandler* node = sw.nodeAt(s)) {
                (void)sw.nodeById(node->id);
            }
        }
        (void)sw.nodeById(sw.maxId);
        sw.setThresholds(1.0, 2.0);
    }
    if (sw.loadPortFile(path.c_str())) {
        sw.serviceAllPorts();
    }
    return 0;
}
