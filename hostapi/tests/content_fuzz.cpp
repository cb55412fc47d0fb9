// Saved-state records, value conversions and SVG text from arbitrary bytes.
#include "TempFolder.h"

#include <hostapi/JValue.h>
#include <hostapi/hostapi.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

// Every input goes down all three paths, whatever the first makes of it: parsed as a record that a
// module reads and writes back, written to a file and read as saved state, then converted between
// value kinds and drawn as text. No result is checked, so only a crash fails the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    JDictionary record;
    if (record.fromJson(text)) {
        // The defaults 7 and 0.5 are not zero, so a lookup that falls back to its default differs
        // from one that reads a stored zero.
        for (const char* key : {"a", "label", "command", "node file name", "bytes", ""}) {
            JObject::getObject(record, key);
            JObject::getInteger(record, key, 7);
            JObject::getDouble(record, key, 0.5);
        }
        JModuleObj module;
        module.readContent(record);
        JOutputStream out;
        module.writeContent(out);
        record.checkKept(out);
        JObject::putObject(out, "text", JString(text));
        out.toJson();
    }
    // The same bytes as a saved state file, whose reading names a number too large to hold.
    static const TempFolder dir("content-fuzz");
    const std::string path = dir.path("state.json");
    // The folder is static, made once and shared by every input of the process, so trunc makes
    // each input replace what the previous one wrote.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    JDictionary saved;
    std::string className, error;
    saved.readFile(path, className, error);

    JString value(text);
    const JStringData from(value);
    // Each kind is filled from the text and then copied back through the const wrapper `from` into
    // `value`, so each later kind starts from the text the earlier one gave back.
    for (int id : {JIntegerData::id, JRealData::id, JBytesData::id}) {
        auto to = makeValue(id);
        copyValue(from, *to);
        valueText(*to);
        copyValue(*to, from);
    }
    JGraphics g;
    g.drawText(text, JRect(0, 0, 10, 10));
    g.drawString(text, -5, 5);
    g.svg(10, 10);
    return 0;
}
