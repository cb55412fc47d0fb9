#pragma once

#include <functional>
#include <string>
#include <vector>

class JString;

// The host's window component as the modules see it: the debug text sink and the palette that
// module buttons are added to.
class JComponent {
  public:
    // Shows one debug text. By default each text goes to standard error as one line
    // "debug: TEXT"; a host can route it elsewhere with setDebugSink.
    static void debug(JString text);
    // Replaces where debug texts go (an empty function restores the default).
    static void setDebugSink(std::function<void(const std::string&)> sink);

    // Palette buttons added by modules: one class name each, in order.
    void addButton(const std::string& className) { buttons_.push_back(className); }
    const std::vector<std::string>& buttons() const { return buttons_; }

  private:
    std::vector<std::string> buttons_;
};
