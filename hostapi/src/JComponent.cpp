/*
 * Debug text goes to one process-wide sink if one is set, otherwise to standard error as a "debug:
 * " line.
 */
#include "hostapi/JComponent.h"

#include "hostapi/JString.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> s;
    return s;
}
} // namespace

void JComponent::debug(JString text) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    // The sink runs with the lock held, so it must not call debug or setDebugSink.
    if (sink()) {
        sink()(text.str());
        return;
    }
    std::string line = "debug: " + text.str() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// An empty function restores output to standard error.
void JComponent::setDebugSink(std::function<void(const std::string&)> s) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink() = std::move(s);
}
