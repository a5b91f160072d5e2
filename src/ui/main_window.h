#pragma once

#include <QImage>
#include <QMainWindow>
#include <QRect>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "config.h"
#include "core/color_matcher.h"
#include "core/image_processor.h"
#include "core/palette_data.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QVBoxLayout;
class GlobalKeyHook;
class NeededColorsView;
class PixelCanvasView;
class RegionSelector;

// The program's window: the four-step workflow as a bar of buttons over a preview pane and
// a pane with the needed colours and the log. It owns the program's state.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Settings and palette come from their usual places beside the executable.
    explicit MainWindow(QWidget* parent = nullptr);
    // The same, reading (and later saving) the settings at `config_path` and the palette at
    // `palette_path`.
    MainWindow(std::filesystem::path config_path, std::filesystem::path palette_path,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Appends one line at the end of the log pane.
    void log(const QString& msg);

    bool hotkey_ok() const { return hotkey_ok_; }
    const std::filesystem::path& config_path() const { return config_path_; }

    AppConfig cfg;
    std::optional<KnownPalette> palette_;
    std::optional<PixelGrid> pixels;
    std::optional<MatchResult> match;
    int white_idx = -1;

    QPushButton* btn_import = nullptr;
    QPushButton* btn_roi = nullptr;
    QPushButton* btn_detect = nullptr;
    QPushButton* btn_test = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QCheckBox* chk_skip_white = nullptr;
    QPlainTextEdit* log_view = nullptr;
    QSplitter* splitter = nullptr;
    QVBoxLayout* left_pane = nullptr;
    QVBoxLayout* right_pane = nullptr;
    PixelCanvasView* canvas = nullptr;
    QLabel* lbl_info = nullptr;
    NeededColorsView* colors_view = nullptr;
    QScrollArea* colors_scroll = nullptr;

    // Dialogs, replaceable so that tests and scripted runs can answer them.
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter)>
        get_open_file_name;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warn;
    // A picture of the whole virtual desktop, painted under the area overlay where the desktop
    // cannot show translucent windows; a null image elsewhere.
    std::function<QImage()> capture_backdrop;

    RegionSelector* selector() const { return selector_.get(); }

  public slots:
    void on_import();
    void on_pick_roi();
    void on_roi_selected(const QRect& rect);
    void on_roi_cancelled();

  signals:
    // Esc pressed anywhere on the desktop; emitted from the key hook's thread.
    void hotkey_stop();

  private:
    void build_widgets();
    void build_left_pane(QWidget* pane);
    void build_needed_colors(QWidget* pane);
    void setup_hotkey();

    std::filesystem::path config_path_;
    void restore_window();

    std::unique_ptr<GlobalKeyHook> hotkey_;
    std::unique_ptr<RegionSelector> selector_;
    Qt::WindowStates state_before_pick_ = Qt::WindowNoState;
    bool hotkey_ok_ = false;
};

// The log line that tells a user without a palette file how to make one.
QString missing_palette_message();
