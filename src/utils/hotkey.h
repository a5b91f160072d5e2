#pragma once

#include <functional>
#include <memory>

// A global Esc watcher: calls on_escape from its own thread whenever Esc is pressed anywhere
// on the desktop, once per press however long the key is held. The key is observed, never
// grabbed or swallowed: the focused application still receives it.
//
// start(), stop() and the destructor belong to the owning thread; running() may be asked from
// any thread. on_escape must return quickly and must not destroy the hook; it may call stop().
class GlobalKeyHook {
  public:
    explicit GlobalKeyHook(std::function<void()> on_escape);
    ~GlobalKeyHook();

    GlobalKeyHook(const GlobalKeyHook&) = delete;
    GlobalKeyHook& operator=(const GlobalKeyHook&) = delete;

    // Installs the hook and starts its thread; true at once when already running. False when
    // it cannot be installed (no display, missing extension, no permission); the hook is then
    // inert and start() may be tried again.
    bool start();
    // Removes the hook and joins its thread; also done by the destructor. No call of on_escape
    // follows its return. From inside on_escape it only disarms the hook; the thread is joined
    // by the next start(), stop() or the destructor.
    void stop();
    bool running() const;

    struct Impl;

  private:
    std::function<void()> on_escape_;
    std::unique_ptr<Impl> impl_;
};
