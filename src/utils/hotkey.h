#pragma once

#include <functional>
#include <memory>

// A global Esc watcher: calls on_escape from its own thread whenever Esc is pressed anywhere
// on the desktop. The key is observed, never grabbed or swallowed: the focused application
// still receives it.
class GlobalKeyHook {
public:
    explicit GlobalKeyHook(std::function<void()> on_escape);
    ~GlobalKeyHook();

    GlobalKeyHook(const GlobalKeyHook&) = delete;
    GlobalKeyHook& operator=(const GlobalKeyHook&) = delete;

    // Installs the hook and starts its thread. False when it cannot be installed (no display,
    // missing extension, no permission); the hook is then inert.
    bool start();
    // Removes the hook and joins its thread; also done by the destructor.
    void stop();
    bool running() const;

    struct Impl;

private:
    std::function<void()> on_escape_;
    std::unique_ptr<Impl> impl_;
};
