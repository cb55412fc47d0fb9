/*
 * Wraps a precise QTimer in an Off, Single or Multiple mode and re-emits each expiry as action().
 */
#include "Timer.h"

Timer::Timer(int period, QObject* parent) : QObject(parent) {
    timer_.setInterval(period);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Timer::expired);
}

void Timer::setMode(Mode mode) {
    mode_ = mode;
    timer_.stop();
    if (mode == Mode::Off)
        return;
    timer_.setSingleShot(mode == Mode::Single);
    timer_.start();
}

void Timer::expired() {
    // A single shot sets the mode to Off before emitting. A handler therefore sees the shot as
    // spent and may start a new one.
    if (mode_ == Mode::Single)
        mode_ = Mode::Off;
    emit action();
}
