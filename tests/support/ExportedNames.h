#pragma once

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

// The names a shared library exports, as the loader sees them: its dynamic symbol table read with
// `nm -D --defined-only`, demangled. Left out, by their mangled form: the standard library's own
// weak objects (namespace std carries default visibility), and what the sanitizer and coverage
// instrumentation of the test build adds (typeinfo of function types, coverage section bounds).
inline std::set<std::string> exportedNames(const std::string& library) {
    const auto leftOut = [](std::string_view name) {
        if (name.starts_with("__start___sancov") || name.starts_with("__stop___sancov"))
            return true;
        if (!name.starts_with("_Z"))
            return false;
        name.remove_prefix(2);
        const bool typeInfo = name.starts_with("TI") || name.starts_with("TS");
        if (typeInfo || name.starts_with("TV") || name.starts_with("TT"))
            name.remove_prefix(2);
        if (typeInfo && name.starts_with("F"))
            return true;
        if (name.starts_with("Z")) // an entity local to a function: that function decides
            name.remove_prefix(1);
        if (name.starts_with("N"))
            for (name.remove_prefix(1);
                 !name.empty() && std::string_view("rVKRO").find(name[0]) != name.npos;)
                name.remove_prefix(1);
        // std::, and the abbreviations for std::allocator, std::basic_string and the streams
        for (std::string_view standard : {"St", "Sa", "Sb", "Ss", "Si", "So", "Sd", "9__gnu_cxx"})
            if (name.starts_with(standard))
                return true;
        return false;
    };
    std::set<std::string> names;
    const std::string command = std::string(NM_PROGRAM) + " -D --defined-only '" + library + "'";
    FILE* nm = popen(command.c_str(), "r");
    if (nm == nullptr)
        return {"cannot run " + command};
    char line[8192];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        // "ADDRESS TYPE NAME"
        std::string_view entry(line);
        if (entry.ends_with('\n'))
            entry.remove_suffix(1);
        const auto nameAt = entry.find(' ', entry.find(' ') + 1);
        if (nameAt == entry.npos)
            continue;
        const std::string mangled(entry.substr(nameAt + 1));
        if (leftOut(mangled))
            continue;
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        names.insert(status == 0 ? demangled : mangled);
        std::free(demangled);
    }
    if (pclose(nm) != 0)
        names.insert("failed: " + command);
    return names;
}
