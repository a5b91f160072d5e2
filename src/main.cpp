#include <QApplication>

#include "ui/main_window.h"
#include "utils/process.h"

int main(int argc, char** argv) {
    // Capture, input and widgets must all speak physical pixels.
    enable_per_monitor_dpi_awareness();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));

    MainWindow window;
    window.show();
    return QApplication::exec();
}
