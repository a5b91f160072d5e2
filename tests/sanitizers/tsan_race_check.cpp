// Built in the tsan preset only, never shipped: an unsynchronised counter written from a
// QThread and from the main thread. ThreadSanitizer must report it although the thread is
// started and joined by Qt's uninstrumented code, which shows that the suppressions for
// reports lying wholly inside Qt do not hide a race in our own code.
#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

int shared_counter = 0;

// noinline: the report names this function, which the check looks for.
[[gnu::noinline]] void unsynchronised_increment() {
    shared_counter = shared_counter + 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::unique_ptr<QThread> other(QThread::create([] {
        for (int i = 0; i < 1000; ++i)
            unsynchronised_increment();
    }));
    other->start();
    for (int i = 0; i < 1000; ++i)
        unsynchronised_increment();
    other->wait();
    std::printf("counter %d\n", shared_counter);
    return 0;
}
