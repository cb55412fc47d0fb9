#include "hostapi/JOutputStream.h"

#include "ContentImpl.h"

#include <fstream>

JOutputStream::JOutputStream() : impl_(std::make_unique<Impl>()) {}
JOutputStream::~JOutputStream() = default;

std::string JOutputStream::toJson() const {
    return impl_->object.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

bool JOutputStream::writeFile(const std::string& path, const std::string& className) const {
    OrderedJson file = OrderedJson::object();
    file["class"] = bytesToJson(className, "JString");
    file["content"] = impl_->object;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << file.dump(2, ' ', false, OrderedJson::error_handler_t::replace) << '\n';
    out.flush();
    return static_cast<bool>(out);
}
