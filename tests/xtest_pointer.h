#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <memory>

// Real pointer input through XTest on the test display, for tests that drive windows the way
// a user would. Keeps Xlib's macros out of the tests' own headers.
class XTestPointer {
  public:
    XTestPointer();
    ~XTestPointer();
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    bool ok() const;
    void move(int x, int y);
    void button(int number, bool down);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Lets Qt handle what the X server sends for a while.
inline void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}
