#include "utils/hotkey.h"

#include <windows.h>

#include <atomic>
#include <future>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace {

struct HookRemover {
    void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};
using HookPtr = std::unique_ptr<std::remove_pointer_t<HHOOK>, HookRemover>;

// What the hook procedure needs; it lives on the hook's thread, which is the thread the system
// calls a low-level hook on, so the procedure finds it without a user pointer.
struct HookThreadState {
    const std::function<void()>* on_escape = nullptr;
    const std::atomic<bool>* stopped_by_callback = nullptr;
    bool escape_down = false;
};
thread_local HookThreadState* t_state = nullptr;

void invoke(const std::function<void()>& on_escape) {
    // An exception must not unwind into the system's hook dispatch.
    try {
        on_escape();
    } catch (...) {
    }
}

LRESULT CALLBACK keyboard_proc(int code, WPARAM message, LPARAM data) {
    HookThreadState* state = t_state;
    if (code == HC_ACTION && state != nullptr && !*state->stopped_by_callback) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        if (key->vkCode == VK_ESCAPE) {
            // A held key repeats as further key-downs; one hold is one stop request.
            if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
                const bool first = !state->escape_down;
                state->escape_down = true;
                if (first) {
                    invoke(*state->on_escape);
                }
            } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
                state->escape_down = false;
            }
        }
    }
    // Observe only: the key goes on to the focused application.
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

struct GlobalKeyHook::Impl {
    std::thread thread;
    // The hook thread's id for PostThreadMessageW; 0 while there is no thread.
    DWORD thread_id = 0;
    std::atomic<bool> live{false};
    std::atomic<bool> stopped_by_callback{false};
};

namespace {

// Reports the thread id once the hook is installed, 0 when it could not be.
void run_hook_thread(GlobalKeyHook::Impl& impl, const std::function<void()>& on_escape,
                     std::promise<DWORD>& ready) {
    MSG msg;
    // Creates the thread's message queue now, so a WM_QUIT posted right after start() is kept.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    HookThreadState state;
    state.on_escape = &on_escape;
    state.stopped_by_callback = &impl.stopped_by_callback;
    t_state = &state;
    HookPtr hook(SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_proc, GetModuleHandleW(nullptr), 0));
    if (!hook) {
        t_state = nullptr;
        ready.set_value(0);
        return;
    }
    ready.set_value(GetCurrentThreadId());

    // The system calls the hook procedure from inside GetMessageW.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
    }
    hook.reset();
    t_state = nullptr;
    impl.live = false;
}

}  // namespace

GlobalKeyHook::GlobalKeyHook(std::function<void()> on_escape)
    : on_escape_(std::move(on_escape)), impl_(std::make_unique<Impl>()) {}

GlobalKeyHook::~GlobalKeyHook() {
    stop();
}

bool GlobalKeyHook::start() {
    if (running()) {
        return true;
    }
    // A thread told to stop from its own callback has ended or is ending; collect it. From
    // that callback itself it cannot be collected, so no second thread either.
    stop();
    if (impl_->thread.joinable()) {
        return false;
    }

    impl_->stopped_by_callback = false;
    impl_->live = true;
    std::promise<DWORD> ready;
    std::future<DWORD> thread_id = ready.get_future();
    try {
        impl_->thread = std::thread(
            [impl = impl_.get(), callback = on_escape_](std::promise<DWORD> report) {
                run_hook_thread(*impl, callback, report);
            },
            std::move(ready));
    } catch (const std::system_error&) {
        impl_->live = false;
        return false;
    }
    impl_->thread_id = thread_id.get();
    if (impl_->thread_id == 0) {
        impl_->thread.join();
        impl_->live = false;
        return false;
    }
    return true;
}

void GlobalKeyHook::stop() {
    if (!impl_->thread.joinable()) {
        return;
    }
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        // Called from the callback: the loop ends once it returns; the next start(), stop()
        // or the destructor joins the thread.
        impl_->stopped_by_callback = true;
        impl_->live = false;
        PostQuitMessage(0);
        return;
    }
    PostThreadMessageW(impl_->thread_id, WM_QUIT, 0, 0);
    impl_->thread.join();
    impl_->thread_id = 0;
    impl_->live = false;
}

bool GlobalKeyHook::running() const {
    return impl_->live;
}
