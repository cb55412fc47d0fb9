// Fuzzes datagram extraction and parsing and the node update behind them.
#include "TempFolder.h"
#include "qs_krn_nodeHandler.h"
#include "qs_krn_portHandler.h"
#include "qs_krn_switcher.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Setup {
    Setup() {
        TempFolder files;
        switcher.loadNodeFile(files.write("n.nod", "0\n1\n5\n17\n-3\n1000\n").c_str());
        switcher.loadPortFile(files.write("p.mcp", "p 239.1.1.1 5000\n").c_str());
        switcher.setThresholds(2.0, 4.0);
    }
    qs_krn_switcher switcher{250, 20};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    // A datagram text is at most 4999 characters and ends at its first zero byte.
    std::vector<char> text(data, data + (size > 4999 ? 4999 : size));
    text.push_back('\0');
    std::vector<char> copy = text;

    char* sentence = nullptr;
    const int id = qs_krn_portHandler::extractSentence(text.data(), sentence);
    qs_krn_portHandler& port = *setup.switcher.ports[0];
    if (sentence && port.parsePacket(sentence)) {
        if (qs_krn_nodeHandler* node = setup.switcher.nodeById(id)) {
            node->health();
            node->idleTime();
        }
    }
    port.applyPacket(copy.data());
    return 0;
}
