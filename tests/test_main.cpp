#include <gtest/gtest.h>

#include <cstdlib>

#ifdef MORVANE_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef MORVANE_TEST_GUI
#ifdef MORVANE_TEST_X11
    // On the real X display when there is one; the tests skip themselves otherwise.
    const char* display = std::getenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", display != nullptr && *display != '\0' ? "xcb" : "offscreen");
#else
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
