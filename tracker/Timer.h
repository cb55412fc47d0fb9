// A window timer with the three modes the handlers switch between.
#pragma once

#include <QObject>
#include <QTimer>

class Timer : public QObject {
    Q_OBJECT
  public:
    enum class Mode { Off, Single, Multiple };

    Timer(int period, QObject* parent);

    Mode mode() const { return mode_; }
    // Single or Multiple starts a fresh countdown of one period from now; Off cancels it.
    void setMode(Mode mode);
    int period() const { return timer_.interval(); }
    void setPeriod(int ms) { timer_.setInterval(ms); }
    bool isActive() const { return timer_.isActive(); }

  signals:
    void action();

  private:
    void expired();

    QTimer timer_;
    Mode mode_ = Mode::Off;
};
