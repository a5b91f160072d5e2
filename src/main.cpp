#include <QApplication>

#include "ui/main_window.h"
#include "ui/qt_translation.h"
#include "utils/process.h"

int main(int argc, char** argv) {
    // Capture, input and widgets must all speak physical pixels.
    enable_per_monitor_dpi_awareness();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    // Qt's own texts (dialog buttons, the file dialog) in the program's language.
    const InstalledTranslations translations = install_qt_translation(app);

    MainWindow window;
    if (translations.qt.isEmpty()) {
        window.log(QStringLiteral("⚠ 未找到 Qt 的中文翻译 %1（应在程序旁），对话框的按钮将显示英文")
                       .arg(QString::fromLatin1(QT_TRANSLATION_FILE)));
    }
    if (translations.own.isEmpty()) {
        window.log(QStringLiteral("⚠ 未找到 %1（应在程序旁），文件对话框里个别文字将显示英文")
                       .arg(QString::fromLatin1(OWN_TRANSLATION_FILE)));
    }
    window.show();
    return QApplication::exec();
}
