#pragma once

#include "qs_export.h"

// Module-wide diagnostic log. It accepts lines from every class of the module and records
// nothing: no file is opened or written and nothing is shown.
class QS_EXPORT QS_OLog {
  public:
    QS_OLog();
    ~QS_OLog();
    QS_OLog(const QS_OLog&) = default;
    QS_OLog& operator=(const QS_OLog& other);

    int open(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void close();
    void closeSoft();
    int isOpen() const;
    const char* getFileName() const;

  private:
    int firstWord = 0;
    char fileName[260] = {};
    int openFlag = 0;
    int lastWord = 1;
};

// The one log instance of the library, created on first use and never destroyed. May be null
// when it could not be allocated; callers then skip their log lines.
QS_OLog* qs_moduleLog();

// Hands a line to the module log when there is one.
#define QS_LOG(...)                                                                                          \
    do {                                                                                                     \
        if (QS_OLog* qsLog_ = qs_moduleLog()) {                                                              \
            qsLog_->printf(__VA_ARGS__);                                                                     \
        }                                                                                                    \
    } while (0)
