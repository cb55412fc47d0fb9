#pragma once
// The process's locale, C and C++ alike, set to de_DE.UTF-8 (decimal point ",", thousands
// separator ".") while the object lives, as a host may set it at start; the earlier one is put
// back when it goes. tools/install-deps.sh generates the locale; a test that needs it asserts
// ok(), so that a missing locale fails instead of checking nothing.

#include <clocale>
#include <cstring>
#include <locale>
#include <stdexcept>

class CommaDecimalLocale {
  public:
    static constexpr const char* name = "de_DE.UTF-8";

    CommaDecimalLocale() {
        try {
            // A named global C++ locale sets the C locale too.
            previous_ = std::locale::global(std::locale(name));
            set_ = true;
        } catch (const std::runtime_error&) {
        }
    }
    ~CommaDecimalLocale() {
        if (set_) {
            std::locale::global(previous_);
        }
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool ok() const { return set_ && std::strcmp(std::localeconv()->decimal_point, ",") == 0; }

  private:
    std::locale previous_;
    bool set_ = false;
};
