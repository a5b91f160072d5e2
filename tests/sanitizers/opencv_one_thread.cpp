// Linked into every test program of the tsan preset: OpenCV runs its loops on the calling
// thread, so its thread pool (Debian's OpenCV: TBB) never starts.
//
// TBB is no more instrumented than Qt, and the ordering its task queues give is invisible to
// ThreadSanitizer: its workers' allocations and copies looked racy (a report wholly inside
// libtbb, from find_bright_canvas on the paint worker, on machines with more than two cores).
// Suppressing those reports would also hide any that OpenCV's code, run on a worker, makes
// against our buffers, because nothing orders the worker against our threads in the eyes of
// the sanitizer. On one thread the same OpenCV code runs in our thread's order, nothing needs
// suppressing, and the races between our own threads are still found. OPENCV_FOR_THREADS_NUM
// does not do this: OpenCV 4.6 with TBB starts a worker per core whatever it says, so the
// setting is made here, before main, and tsan_opencv_check makes sure the pool stays unstarted.
#include <opencv2/core/utility.hpp>

namespace {

const bool opencv_on_one_thread = [] {
    cv::setNumThreads(1);
    return true;
}();

}  // namespace
