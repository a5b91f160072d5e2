#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <functional>

#include "config.h"
#include "utils/desktop.h"

class QDialog;
class QWidget;

// What the window asks of the world around it: its dialogs, the desktop it checks and paints
// on, where it writes. Each is replaceable, so that tests and scripted runs can answer the
// dialogs and drive a simulated desktop.
struct WindowHooks {
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter)>
        get_open_file_name;
    std::function<QString(QWidget* parent, const QString& caption, const QString& path,
                          const QString& filter)>
        get_save_file_name;
    // A yes/no question; true for yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> confirm;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warn;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> inform;
    // Runs a modal dialog the window opened (the detection result) until it closes.
    std::function<void(QDialog& dialog)> exec_dialog;
    // A picture of the whole virtual desktop, painted under the area overlay where the desktop
    // cannot show translucent windows; a null image elsewhere.
    std::function<QImage()> capture_backdrop;
    // The screen and pointer that checks, click tests and runs act on; each use makes its
    // own, on the thread that uses it.
    DesktopFactory desktop_factory;
    // Where the detection check writes its overlay.
    std::filesystem::path debug_dir = DEBUG_DIR;
};
