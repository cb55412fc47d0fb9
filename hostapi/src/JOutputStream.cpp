/*
 * Turns the JSON object held in Impl into text. toJson gives it compact on one line, and writeFile
 * nests it under "content" beside the class name under "class", then hands the indented text,
 * ending in a newline, to fileReplace::write. Bytes that are not valid UTF-8 are replaced during
 * the dump instead of throwing.
 */
#include "hostapi/JOutputStream.h"

#include "ContentImpl.h"

#include "hostapi/FileReplace.h"

JOutputStream::JOutputStream() : impl_(std::make_unique<Impl>()) {}
JOutputStream::~JOutputStream() = default;

std::string JOutputStream::toJson() const {
    return impl_->object.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

bool JOutputStream::writeFile(const std::string& path, const std::string& className,
                              std::string& error) const {
    OrderedJson file = OrderedJson::object();
    file["class"] = bytesToJson(className, "JString");
    file["content"] = impl_->object;
    return fileReplace::write(path, file.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + '\n',
                              error);
}

// Same as the three-argument form, but the reason for a failure is thrown away.
bool JOutputStream::writeFile(const std::string& path, const std::string& className) const {
    std::string error;
    return writeFile(path, className, error);
}
