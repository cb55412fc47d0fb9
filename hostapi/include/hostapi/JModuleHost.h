#pragma once

#include "JLinkObj.h"
#include "JModuleObj.h"

#include <memory>
#include <string>
#include <vector>

// Owns the working module instances and the links between them. Destroying the host closes every
// started instance (in reverse order of creation), then removes the links, then deletes the
// instances.
class JModuleHost {
  public:
    JModuleHost() = default;
    ~JModuleHost();
    JModuleHost(const JModuleHost&) = delete;
    JModuleHost& operator=(const JModuleHost&) = delete;

    // A new instance of a registered module class (not yet started), or null with a reason.
    JModuleObj* create(const std::string& className, std::string& error);
    // Takes an instance made by the host program itself.
    JModuleObj* adopt(std::unique_ptr<JModuleObj> module);
    void startup(JModuleObj& module);
    // Links an output to an input when both connectors exist and both modules allow a further
    // link; null otherwise.
    JLinkObj* link(JModuleObj& from, int output, JModuleObj& to, int input);
    void unlink(JLinkObj* link);
    // Closes a started instance (once) and deletes it with its links.
    void remove(JModuleObj* module);

  private:
    void closeModule(JModuleObj& module);
    std::vector<std::unique_ptr<JModuleObj>> modules_;
    std::vector<bool> started_;
    std::vector<std::unique_ptr<JLinkObj>> links_;
};
