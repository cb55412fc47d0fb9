// A window class with one default instance, made on first reference and made anew after the
// instance was closed (a closed window is destroyed once its close handler has run).
#pragma once

#include <QPointer>
#include <Qt>

template <class T> class DefaultWindow {
  public:
    // Makes the instance when none exists: builds it, shows it, then runs its open handler.
    static T* instance() {
        if (current_ == nullptr) {
            T* made = new T(); // deletes itself when closed (Qt::WA_DeleteOnClose)
            made->setAttribute(Qt::WA_DeleteOnClose);
            current_ = made;
            made->show();
            made->Open();
        }
        return current_;
    }
    // The instance if one exists, without making one.
    static T* existing() { return current_; }

  protected:
    // Called when the instance starts closing, so the next reference makes a new one.
    static void forget(T* window) {
        if (current_ == window)
            current_ = nullptr;
    }

  private:
    static inline QPointer<T> current_;
};
