#include "utils/x11_connection.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace x11 {
namespace {

// The connections whose errors are recorded, each with the first error not yet collected. The
// handler runs inside Xlib on the thread that reads the error, holding that connection's lock;
// nothing here calls Xlib while holding the registry's lock.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<Display*, ServerError>> entries;
    XErrorHandler previous = nullptr;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

int record_error(Display* display, XErrorEvent* event) {
    Registry& reg = registry();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = std::find_if(reg.entries.begin(), reg.entries.end(),
                               [&](const auto& entry) { return entry.first == display; });
        if (it != reg.entries.end()) {
            if (!it->second) {
                it->second = {event->error_code, event->request_code, event->minor_code};
            }
            return 0;
        }
        previous = reg.previous;
    }
    return previous != nullptr ? previous(display, event) : 0;
}

// Installed once and left in place: taking it out again could drop a handler someone else
// chained behind it. Xlib returns its default handler as the previous one when none was set.
void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        XErrorHandler previous = XSetErrorHandler(record_error);
        std::lock_guard<std::mutex> lock(registry().mutex);
        registry().previous = previous;
    });
}

}  // namespace

Connection::Connection() {
    install_handler();
    display_ = XOpenDisplay(nullptr);
    if (display_ != nullptr) {
        std::lock_guard<std::mutex> lock(registry().mutex);
        registry().entries.emplace_back(display_, ServerError{});
    }
}

Connection::~Connection() {
    if (display_ == nullptr) {
        return;
    }
    // Errors raised while closing are still this connection's; only then is the entry removed,
    // before the address can be handed to a new connection.
    XCloseDisplay(display_);
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    std::erase_if(reg.entries, [&](const auto& entry) { return entry.first == display_; });
}

ServerError Connection::sync() {
    XSync(display_, False);
    return take_error();
}

ServerError Connection::take_error() {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (auto& [display, error] : reg.entries) {
        if (display == display_) {
            return std::exchange(error, ServerError{});
        }
    }
    return {};
}

std::string Connection::describe(const ServerError& error) const {
    char text[256] = {};
    XGetErrorText(display_, error.code, text, sizeof text);
    return std::string(text) + "，请求 " + std::to_string(error.request) + "." +
           std::to_string(error.minor);
}

std::string display_name_for_messages() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return "（DISPLAY 未设置）";
    }
    return std::string("“") + name + "”";
}

}  // namespace x11
