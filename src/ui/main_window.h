#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QRect>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "config.h"
#include "core/color_matcher.h"
#include "core/conversion_options.h"
#include "core/image_processor.h"
#include "core/palette_data.h"
#include "core/run_pace.h"
#include "ui/cell_stroke.h"
#include "utils/bgr_image.h"
#include "utils/desktop.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QUndoStack;
class QVBoxLayout;
class GlobalKeyHook;
class NeededColorsView;
class PaintWorker;
class PalettePicker;
class PixelCanvasView;
class RegionSelector;

// The program's window: the four-step workflow as a bar of buttons, the conversion options
// and touch-up controls below it, over a preview pane and a pane with the needed colours and
// the log. It owns the program's state.
//
// The preview can be touched up: the left button paints cells in the brush colour (chosen
// from the palette under the preview, a needed colour or, with the right button, a cell),
// each stroke one step of `undo_stack`. `match` always holds the cells as they are now, edits
// included; a run paints them.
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
    // The picture reduced to the grid, before matching.
    std::optional<PixelGrid> pixels;
    std::optional<MatchResult> match;
    // Per cell, row-major: the user chose its colour. Empty or all false without edits.
    std::vector<bool> edited;
    int white_idx = -1;
    // The conversion options the current picture was converted with; the controls show them.
    ConversionOptions options;
    // The palette index the left button paints; -1 before one is chosen.
    int brush = -1;
    QUndoStack* undo_stack = nullptr;
    // The current or last painting run.
    std::unique_ptr<PaintWorker> worker;

    QPushButton* btn_import = nullptr;
    QPushButton* btn_roi = nullptr;
    QPushButton* btn_detect = nullptr;
    QPushButton* btn_test = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QCheckBox* chk_skip_white = nullptr;
    QComboBox* cmb_fit = nullptr;  // 拉伸 / 裁切 / 留白, in FitMode order
    QCheckBox* chk_transparent_white = nullptr;
    QCheckBox* chk_dither = nullptr;
    QPushButton* btn_undo = nullptr;
    QPushButton* btn_redo = nullptr;
    QPushButton* btn_save = nullptr;
    // Undo (Ctrl+Z) and redo (Ctrl+Y, Ctrl+Shift+Z) for the whole window, as the buttons.
    QAction* act_undo = nullptr;
    QAction* act_redo = nullptr;
    QPlainTextEdit* log_view = nullptr;
    QSplitter* splitter = nullptr;
    QVBoxLayout* left_pane = nullptr;
    QVBoxLayout* right_pane = nullptr;
    PixelCanvasView* canvas = nullptr;
    QLabel* lbl_info = nullptr;
    QLabel* lbl_legend = nullptr;
    QLabel* lbl_brush = nullptr;  // the brush colour's name, beside its chip
    QLabel* brush_chip = nullptr;
    PalettePicker* palette_picker = nullptr;
    NeededColorsView* colors_view = nullptr;
    QScrollArea* colors_scroll = nullptr;

    // Dialogs, replaceable so that tests and scripted runs can answer them.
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

    RegionSelector* selector() const { return selector_.get(); }

  public slots:
    void on_import();
    // Re-converts the current picture with the options the controls show.
    void on_options_changed();
    void on_save_design();
    // A cell of a stroke of the brush; the stroke becomes one undo step when it ends.
    void on_paint_at(int row, int col);
    void on_stroke_finished();
    void on_pick_at(int row, int col);
    void choose_brush(int palette_index);
    void on_pick_roi();
    void on_roi_selected(const QRect& rect);
    void on_roi_cancelled();
    void on_detect();
    void on_test_click();
    void on_start();
    void on_stop();
    void on_progress(int done, int total);
    void on_finished_all();
    void on_finished_partial(int remaining);
    void on_failed(const QString& msg);

  signals:
    // Esc pressed anywhere on the desktop; emitted from the key hook's thread.
    void hotkey_stop();
    // A painting run ended (after its end slot ran), for scripted runs.
    void run_finished();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_widgets();
    void build_left_pane(QWidget* pane);
    void build_needed_colors(QWidget* pane);
    QLayout* build_options_bar(QWidget* parent);
    void build_brush_row(QWidget* pane);
    ConversionOptions options_shown() const;
    void show_options(const ConversionOptions& o);
    // Converts `image` with `o`; false (after saying why) when it cannot be.
    bool convert(const QImage& image, const ConversionOptions& o, PixelGrid& grid,
                 MatchResult& result);
    // Replaces the design with a fresh conversion: no edits, no history, no veils.
    void install_design(PixelGrid grid, MatchResult result);
    // True when nothing would be lost, or the user agrees to drop the edits and their history.
    bool may_drop_edits();
    void set_cell(int cell, const CellState& state);
    // The preview, the needed colours and the summary line from the cells as they are now.
    void refresh_design();
    void refresh_needed_colors();
    void set_editing_enabled(bool enabled);
    bool running() const;
    void setup_hotkey();
    void minimise_for_desktop(int wait_ms);
    void restore_window();
    void finish_ui();
    void stop_worker_and_wait();
    BgrImage grab_roi();
    void show_image_popup(const BgrImage& bgr, const QString& title, const QString& caption);

    std::filesystem::path config_path_;
    // The picture as decoded, so that a change of option converts it again.
    QImage source_;
    QString source_path_;
    // The stroke in progress, each cell once, and a cell -> position index into it.
    std::vector<CellChange> stroke_;
    std::vector<int> stroke_slot_;
    std::unique_ptr<GlobalKeyHook> hotkey_;
    std::unique_ptr<RegionSelector> selector_;
    Qt::WindowStates state_before_minimise_ = Qt::WindowNoState;
    bool hotkey_ok_ = false;
    // The current run's pace, for the time left shown with its progress.
    RunPace pace_;
    QElapsedTimer run_clock_;
    int last_done_ = 0;
    int last_total_ = 0;
};

// The log line that tells a user without a palette file how to make one.
QString missing_palette_message();
