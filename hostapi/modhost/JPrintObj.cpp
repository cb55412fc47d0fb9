/*
 * Prints each value announced on an input. It pulls the value from the linked producer into
 * storage of that output's kind, or into text when the kind is unknown. It then writes the
 * escaped, trimmed tag and the value as one flushed line.
 */
#include "JPrintObj.h"

#include <hostapi/JLinkObj.h>
#include <hostapi/JStringData.h>
#include <hostapi/JValue.h>

#include <cerrno>
#include <string>

JPrintObj::JPrintObj(int inputs, std::FILE* out) : out_(out) {
    inputCount = inputs;
}

void JPrintObj::engine(int, JLinkObj& link) {
    JModuleObj* producer = link.from();
    if (!producer)
        return;
    const int output = link.output();
    std::unique_ptr<JDataType> value = makeValue(producer->outputType(output));
    if (!value)
        value = makeValue(JStringData::id);
    link.access(*value);
    // Tags may end in a line feed; the printed line ends once.
    std::string tag = producer->outputTag(output).str();
    while (!tag.empty() &&
           (tag.back() == '\n' || tag.back() == '\r' || tag.back() == ' ' || tag.back() == '\t'))
        tag.pop_back();
    const std::string line = escapeText(tag) + " = " + valueText(*value) + "\n";
    // Only the first failure keeps its errno, with EIO when errno is 0; later lines are still
    // tried.
    if ((std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fflush(out_) != 0) &&
        error_ == 0)
        error_ = errno != 0 ? errno : EIO;
}
