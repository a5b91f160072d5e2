/*
 * Splits a run's time among the shares by charging each stretch between two clock readings to the
 * share in force when it ends. mark() closes a stretch as work and sleep_ms() closes one as a
 * wait; both move last_ on, so no stretch counts twice. The static switches find the clock through
 * a thread-local pointer and mark before changing state, so time already spent stays with the old
 * share. Captures and input calls are forwarded untimed, and their duration lands in the next
 * mark.
 */
#include "core/run/pace/run_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

thread_local RunClock* current = nullptr;

std::mutex listener_mutex;
// Hands out a reference, so callers hold listener_mutex for as long as they use it.
std::function<void(const RunTimes&)>& listener() {
    static std::function<void(const RunTimes&)> l;
    return l;
}

// Indexed by RunShare's values: the order here must follow the enum.
constexpr std::array<const char*, RUN_SHARES> NAMES = {"start",  "presses", "waits",  "looks",
                                                       "checks", "scrolls", "repairs"};

}  // namespace

double RunTimes::ms(RunShare s, bool with_work) const {
    const auto i = static_cast<std::size_t>(s);
    return wait_ms[i] + (with_work ? work_ms[i] : 0.0);
}

double RunTimes::total_ms(bool with_work) const {
    double sum = 0;
    for (std::size_t i = 0; i < RUN_SHARES; ++i) {
        sum += ms(static_cast<RunShare>(i), with_work);
    }
    return sum;
}

double RunTimes::part(RunShare s, bool with_work) const {
    const double total = total_ms(with_work);
    return total > 0 ? ms(s, with_work) / total : 0.0;
}

const char* RunTimes::name(RunShare s) {
    return NAMES[static_cast<std::size_t>(s)];
}

std::string RunTimes::line(bool with_work) const {
    std::string out;
    char buf[96];
    for (std::size_t i = 0; i < RUN_SHARES; ++i) {
        const auto s = static_cast<RunShare>(i);
        std::snprintf(buf, sizeof buf, "%s%s %.2f s (%.1f %%)", i == 0 ? "" : ", ", name(s),
                      ms(s, with_work) / 1000.0, part(s, with_work) * 100.0);
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "; total %.2f s", total_ms(with_work) / 1000.0);
    return out + buf;
}

RunClock::RunClock(Desktop& inner) : inner_(inner), outer_(current), last_(Steady::now()) {
    current = this;
}

// Restoring outer_ is right only if clocks on a thread end in the reverse order of their making.
RunClock::~RunClock() {
    publish();
    current = outer_;
}

void RunClock::publish() {
    if (published_) {
        return;
    }
    published_ = true;
    mark();
    {
        // The lock is held during the call, so a listener must not call set_listener: the mutex is
        // not recursive.
        const std::lock_guard<std::mutex> lock(listener_mutex);
        if (listener()) {
            listener()(times_);
        }
    }
    if (const char* path = std::getenv("MORVANE_RUN_TIMES"); path != nullptr && *path != '\0') {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", times_.line().c_str());
            std::fclose(f);
        }
    }
}

std::size_t RunClock::slot() const {
    // A pass repair claims everything, while a colour repair leaves scrolling under SCROLLS.
    if (pass_repair_ || (colour_repair_ && share_ != RunShare::SCROLLS)) {
        return static_cast<std::size_t>(RunShare::REPAIRS);
    }
    return static_cast<std::size_t>(share_);
}

void RunClock::mark() {
    const Steady::time_point now = Steady::now();
    times_.work_ms[slot()] += std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
}

BgrImage RunClock::grab(const Region& area) {
    return inner_.grab(area);
}

ScreenPoint RunClock::pointer_position() {
    return inner_.pointer_position();
}

std::vector<Region> RunClock::monitors() {
    return inner_.monitors();
}

void RunClock::move_pointer(int x, int y) {
    inner_.move_pointer(x, y);
}

void RunClock::press_left() {
    inner_.press_left();
}

void RunClock::release_left() {
    inner_.release_left();
}

void RunClock::wheel(int notches) {
    inner_.wheel(notches);
}

void RunClock::sleep_ms(int ms) {
    // Books the work done before the sleep, so that `took` below covers the sleep alone.
    mark();
    inner_.sleep_ms(ms);
    const Steady::time_point now = Steady::now();
    const double took = std::chrono::duration<double, std::milli>(now - last_).count();
    // A simulated desktop may return at once: 50 ms asked and 0.1 taken counts 50, while 50 asked
    // and 63 taken counts 63. A negative request counts as 0 asked.
    times_.wait_ms[slot()] += std::max(took, double(std::max(ms, 0)));
    last_ = now;
}

const RunTimes& RunClock::times() {
    mark();
    return times_;
}

void RunClock::doing(RunShare share) {
    if (current != nullptr) {
        current->mark();
        current->share_ = share;
    }
}

void RunClock::colour_repair(bool on) {
    if (current != nullptr && current->colour_repair_ != on) {
        current->mark();
        current->colour_repair_ = on;
    }
}

void RunClock::pass_repair(bool on) {
    if (current != nullptr && current->pass_repair_ != on) {
        current->mark();
        current->pass_repair_ = on;
    }
}

void RunClock::set_listener(std::function<void(const RunTimes&)> l) {
    const std::lock_guard<std::mutex> lock(listener_mutex);
    listener() = std::move(l);
}
