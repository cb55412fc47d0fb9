/*
 * Owns the modules and the links between them, with a started_ flag kept at the same index as each
 * module in modules_. create builds a module from a registry class name, and adopt appends it with
 * a cleared flag. startup and closeModule flip that flag, so each module's startup and close run
 * once per start. Removing a module closes it and destroys every link touching it before the
 * module itself goes.
 */
#include "hostapi/JModuleHost.h"

#include "hostapi/JRegistry.h"

#include <algorithm>

JModuleHost::~JModuleHost() {
    // Started modules are closed newest first. All links are then dropped while every module still
    // exists, so each link can detach from both ends. Modules are popped from the back last.
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
        closeModule(**it);
    links_.clear();
    while (!modules_.empty())
        modules_.pop_back();
}

JModuleObj* JModuleHost::create(const std::string& className, std::string& error) {
    std::unique_ptr<JObject> object = JRegistry::instance().create(className);
    if (!object) {
        // A name the registry finds but cannot create is reported as uncopyable; otherwise the
        // name is unknown.
        error = JRegistry::instance().find(className) ? "class " + className + " could not be copied"
                                                      : "unknown class " + className;
        return nullptr;
    }
    auto* module = dynamic_cast<JModuleObj*>(object.get());
    if (!module) {
        error = "class " + className + " is not a module class";
        return nullptr;
    }
    // The object is released only after the cast succeeds, so a non-module object is still freed
    // by the return above.
    object.release();
    return adopt(std::unique_ptr<JModuleObj>(module));
}

JModuleObj* JModuleHost::adopt(std::unique_ptr<JModuleObj> module) {
    if (!module)
        return nullptr;
    modules_.push_back(std::move(module));
    // started_ grows together with modules_ so that both keep the same indices.
    started_.push_back(false);
    return modules_.back().get();
}

void JModuleHost::startup(JModuleObj& module) {
    // Only a module held here whose flag is still clear gets startup; a repeated call does
    // nothing.
    for (size_t i = 0; i < modules_.size(); ++i)
        if (modules_[i].get() == &module && !started_[i]) {
            started_[i] = true;
            module.startup();
        }
}

JLinkObj* JModuleHost::link(JModuleObj& from, int output, JModuleObj& to, int input) {
    // Indices outside the declared counts, or refused by either module, give null and make no
    // link.
    if (output < 0 || output >= from.outputCount || input < 0 || input >= to.inputCount)
        return nullptr;
    if (!from.outputAllowed(output) || !to.inputAllowed(input))
        return nullptr;
    links_.push_back(std::make_unique<JLinkObj>(from, output, to, input));
    return links_.back().get();
}

void JModuleHost::unlink(JLinkObj* link) {
    // Destroying the owned link detaches it from both modules; a pointer not held here changes
    // nothing.
    links_.erase(std::remove_if(links_.begin(), links_.end(), [&](const auto& l) { return l.get() == link; }),
                 links_.end());
}

void JModuleHost::remove(JModuleObj* module) {
    for (size_t i = 0; i < modules_.size(); ++i) {
        if (modules_[i].get() != module)
            continue;
        closeModule(*module);
        links_.erase(std::remove_if(links_.begin(), links_.end(),
                                    [&](const auto& l) { return l->from() == module || l->to() == module; }),
                     links_.end());
        modules_.erase(modules_.begin() + static_cast<long>(i));
        started_.erase(started_.begin() + static_cast<long>(i));
        return;
    }
}

void JModuleHost::closeModule(JModuleObj& module) {
    for (size_t i = 0; i < modules_.size(); ++i)
        if (modules_[i].get() == &module && started_[i]) {
            started_[i] = false;
            module.close();
        }
}
