// What the window benchmarks share: tracker_bench_main.cpp runs them inside the application, on
// the offscreen platform; each run closes the windows it made.
#pragma once

#include "App.h"

#include <QCoreApplication>
#include <QEvent>

// Closes every window and frees it, as quitting does, so the next run starts afresh.
inline void closeAll() {
    App::quit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
