#pragma once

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
