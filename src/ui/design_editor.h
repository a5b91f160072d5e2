#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "config.h"
#include "core/colour/color_matcher.h"
#include "core/colour/conversion_options.h"
#include "core/colour/image_processor.h"
#include "core/colour/palette_data.h"
#include "ui/caption_label.h"
#include "ui/cell_stroke.h"
#include "ui/window_hooks.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QUndoStack;
class QWidget;
class NeededColorsView;
class PalettePicker;
class PixelCanvasView;

// The design: the imported picture, its conversion options, the 24x24 cells it became, the
// touch-ups on them with their history, saving them as a design, and the colours they need.
// It makes its widgets as children of `window`, which lays them out.
//
// The preview can be touched up: the left button paints cells in the brush colour (chosen
// from the palette under the preview, a needed colour or, with the right button, a cell),
// each stroke one step of `undo_stack`. `match` always holds the cells as they are now, edits
// included; a run paints them. While a run is on (set_run_active) the design takes no edits,
// no import and no change of option.
class DesignEditor : public QObject {
    Q_OBJECT

  public:
    DesignEditor(const AppConfig& cfg, const std::optional<KnownPalette>& palette,
                 WindowHooks& hooks, QWidget* window);
    ~DesignEditor() override;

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

    QPushButton* btn_import = nullptr;
    QComboBox* cmb_fit = nullptr;  // 拉伸 / 裁切 / 留白, in FitMode order
    QCheckBox* chk_transparent_white = nullptr;
    QCheckBox* chk_dither = nullptr;
    QPushButton* btn_undo = nullptr;
    QPushButton* btn_redo = nullptr;
    QPushButton* btn_save = nullptr;
    // Undo (Ctrl+Z) and redo (Ctrl+Y, Ctrl+Shift+Z) for the whole window, as the buttons.
    QAction* act_undo = nullptr;
    QAction* act_redo = nullptr;
    PixelCanvasView* canvas = nullptr;
    // The summary under the preview; a run shows its progress and its end there.
    CaptionLabel* lbl_info = nullptr;
    QLabel* lbl_legend = nullptr;
    QLabel* lbl_brush = nullptr;  // the brush colour's name, beside its chip
    QLabel* brush_chip = nullptr;
    PalettePicker* palette_picker = nullptr;
    NeededColorsView* colors_view = nullptr;
    QScrollArea* colors_scroll = nullptr;

    // The palette's colours in the brush palette; called once the palette is known good.
    void show_palette();
    // Whether a run is painting the design: it then takes no edits, no import and no change
    // of option.
    void set_run_active(bool active);
    bool run_active() const { return run_active_; }

    // Imports the picture at `path` as the import button does after its dialog; false (after
    // saying why) when it was not imported.
    bool import_file(const QString& path);
    // Imports picture data that has no file, such as a pasted picture, shown as `name`.
    bool import_image(const QImage& image, const QString& name);
    // Whether the picture on show has transparent parts.
    bool source_has_transparency() const { return source_transparent_; }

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
    // Whether the run leaves white cells out; the needed colours mark white as skipped.
    void set_skip_white(bool skip);

    // Sets the option controls to `o` without taking it as a change.
    void show_options(const ConversionOptions& o);

  signals:
    void log(const QString& msg);
    // A picture file was imported, or the design saved, at `path`.
    void file_opened(const QString& path);
    void design_saved(const QString& path);
    // A run began or ended painting the design.
    void run_active_changed(bool active);

  private:
    void build_widgets(QWidget* window);
    void build_undo(QWidget* window);
    // Whether a picture may come in now: a palette is loaded and no run is painting (else says
    // why).
    bool may_import();
    // The import of a decoded picture: `path` is its file, empty for data without one.
    bool take_picture(QImage image, const QString& path, const QString& name);
    ConversionOptions options_shown() const;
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

    const AppConfig& cfg_;
    const std::optional<KnownPalette>& palette_;
    WindowHooks& hooks_;
    QWidget* window_;
    bool run_active_ = false;
    bool skip_white_ = true;
    // The picture as decoded, so that a change of option converts it again.
    QImage source_;
    QString source_path_;
    // What the summary calls the picture: its file name, or what the data is.
    QString source_name_;
    bool source_transparent_ = false;
    // The stroke in progress, each cell once, and a cell -> position index into it.
    std::vector<CellChange> stroke_;
    std::vector<int> stroke_slot_;
};
