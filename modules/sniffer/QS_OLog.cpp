/*
 * Gives the module a log object whose open, printf and close calls return without writing
 * anything, and the process-wide instance that QS_LOG and the sniffer use.
 */
#include "QS_OLog.h"

#include <new>

QS_OLog::QS_OLog() = default;

QS_OLog::~QS_OLog() {
    printf("QS_OLog destroyed");
    close();
}

QS_OLog& QS_OLog::operator=(const QS_OLog& other) {
    firstWord = other.firstWord;
    // Copies all 260 bytes of fileName, not just up to its terminator.
    for (unsigned i = 0; i < sizeof fileName; ++i) {
        fileName[i] = other.fileName[i];
    }
    openFlag = other.openFlag;
    lastWord = other.lastWord;
    return *this;
}

int QS_OLog::open(const char*, ...) {
    return 1;
}

int QS_OLog::printf(const char*, ...) {
    return 1;
}

void QS_OLog::close() {}

void QS_OLog::closeSoft() {}

int QS_OLog::isOpen() const {
    return openFlag;
}

const char* QS_OLog::getFileName() const {
    return fileName;
}

QS_OLog* qs_moduleLog() {
    // Lives until the process ends: log calls may come from static destructors of the module.
    static QS_OLog* const instance = new (std::nothrow) QS_OLog();
    return instance;
}
