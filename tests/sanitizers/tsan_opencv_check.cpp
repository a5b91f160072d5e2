// Built in the tsan preset only: with opencv_one_thread.cpp linked in, as in every test program
// of that preset, OpenCV's work on a worker thread (as the paint run's screen analysis does it)
// starts no thread of OpenCV's pool. Fails with the thread count when a pool thread appears.
#include "utils/bgr_image.h"
#include "utils/opencv_helper.h"

#include <opencv2/core/utility.hpp>

#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

int thread_count() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

}  // namespace

int main() {
    // The main thread and ThreadSanitizer's own background thread, which it starts with the
    // program's first thread.
    std::thread([] {}).join();
    const int base = thread_count();
    // A large bright canvas on a dark desktop: big enough that OpenCV splits the work into
    // stripes for its pool when it has one.
    BgrImage img(1920, 1200);
    for (int y = 300; y < 900; ++y) {
        for (int x = 600; x < 1300; ++x) {
            std::uint8_t* p = img.pixel(x, y);
            p[0] = p[1] = p[2] = 250;
        }
    }
    int during = 0;
    bool found = false;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            found = find_bright_canvas(img).has_value();
        }
        during = thread_count();
    });
    worker.join();
    const int after = thread_count();
    std::printf(
        "OpenCV threads %d; threads at the start %d, while analysing %d, after %d; "
        "canvas %s\n",
        cv::getNumThreads(), base, during, after, found ? "found" : "not found");
    // One more, the worker, while it ran; none afterwards.
    if (!found || during != base + 1 || after != base || cv::getNumThreads() != 1) {
        std::printf("OpenCV started threads of its own (or found no canvas)\n");
        return 1;
    }
    return 0;
}
