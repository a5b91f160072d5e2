/*
 * Turns an imported picture into a grid of palette colours and lets the user touch it up with a
 * brush. An import or a changed option goes through convert(), which works on local results, and
 * then install_design(), which replaces the cells and drops the history. Painted cells are written
 * at once and gathered in stroke_ until on_stroke_finished() pushes them as one undo step. The
 * matched indices, their distances, the edited flags and the stroke slots all share the cell
 * number row * size + column. While a run is active, imports, painting, option changes and saving
 * are refused.
 */
#include "ui/design_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QUndoStack>
#include <QWidget>
#include <algorithm>

#include "core/colour/qt_text.h"
#include "ui/caption_label.h"
#include "ui/image_view.h"
#include "ui/palette_picker.h"
#include "ui/palette_view.h"
#include "ui/picture_intake.h"
#include "ui/saved_design.h"
#include "ui/window_texts.h"

namespace {

// Whether some pixel of `image` is less than opaque.
bool has_transparency(const QImage& image) {
    // Formats without alpha, and a null image, are answered here without looking at a pixel.
    if (!image.hasAlphaChannel()) {
        return false;
    }
    // Both ARGB32 formats keep alpha in the same byte of a QRgb, so they can be read in place,
    // premultiplied or not; other formats are converted first.
    const QImage argb = image.format() == QImage::Format_ARGB32 ||
                                image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) < 255) {
                return true;
            }
        }
    }
    return false;
}

// Qt's file dialogs read the space-separated patterns inside the parentheses as the filter.
QString picture_filter() {
    return QStringLiteral("图片 (%1)").arg(picture_patterns().join(QLatin1Char(' ')));
}

}  // namespace

DesignEditor::DesignEditor(const AppConfig& cfg, const std::optional<KnownPalette>& palette,
                           WindowHooks& hooks, QWidget* window)
    : cfg_(cfg), palette_(palette), hooks_(hooks), window_(window) {
    // The widgets come first: build_undo() disables and connects the undo and redo buttons made
    // here.
    build_widgets(window);
    build_undo(window);
}

DesignEditor::~DesignEditor() {
    // Clearing the history on its way out would update widgets through this object.
    undo_stack->disconnect(this);
}

void DesignEditor::build_widgets(QWidget* window) {
    btn_import = new QPushButton(QStringLiteral("① 导入图片"), window);
    btn_import->setToolTip(
        QStringLiteral("选择一张图片（Ctrl+O）；也可把图片或文件夹拖进窗口，或按 Ctrl+V 粘贴"));

    cmb_fit = new QComboBox(window);
    // The position of each entry is its FitMode value: options_shown() casts the index to the enum
    // and show_options() casts it back. Reordering or adding entries means changing the enum, the
    // tooltips below and the clamp in options_shown() alike.
    cmb_fit->addItem(QStringLiteral("拉伸"));
    cmb_fit->addItem(QStringLiteral("裁切"));
    cmb_fit->addItem(QStringLiteral("留白"));
    cmb_fit->setItemData(0, QStringLiteral("整张图片压成正方形（不是正方形的图片会变形）"),
                         Qt::ToolTipRole);
    cmb_fit->setItemData(1, QStringLiteral("取图片中间最大的正方形，裁去两边"), Qt::ToolTipRole);
    cmb_fit->setItemData(2, QStringLiteral("整张图片按原比例缩小，空出的地方留白"),
                         Qt::ToolTipRole);
    cmb_fit->setToolTip(QStringLiteral("不是正方形的图片如何放进 24×24"));
    chk_transparent_white = new QCheckBox(QStringLiteral("透明处当作白色"), window);
    chk_transparent_white->setToolTip(
        QStringLiteral("带透明背景的图片：透明的部分按白色转换（否则用其中存着的颜色，常是黑色）"));
    chk_dither = new QCheckBox(QStringLiteral("抖动"), window);
    chk_dither->setToolTip(
        QStringLiteral("用相邻格子的颜色交错表现色板里没有的颜色，渐变不再成为几条色带"));
    btn_undo = new QPushButton(QStringLiteral("撤销"), window);
    btn_undo->setToolTip(QStringLiteral("撤销上一笔涂色（Ctrl+Z）"));
    btn_redo = new QPushButton(QStringLiteral("重做"), window);
    btn_redo->setToolTip(QStringLiteral("重做撤销的一笔（Ctrl+Y 或 Ctrl+Shift+Z）"));
    btn_save = new QPushButton(QStringLiteral("保存图案"), window);
    btn_save->setToolTip(
        QStringLiteral("把当前的格子（含手动修改）存为 24×24 的 PNG，以后导入即得同样的图案"));

    canvas = new PixelCanvasView(GRID_SIZE, window);
    canvas->set_editable(true);
    // The captions wrap within the pane: however long, they never widen the window, and a
    // long file name is shortened in the middle.
    lbl_info = new CaptionLabel(QStringLiteral("未加载图片"), window);
    lbl_legend = new QLabel(preview_legend(), window);
    lbl_legend->setStyleSheet(QStringLiteral("font-size: 11px; color: #666;"));
    for (QLabel* l : {static_cast<QLabel*>(lbl_info), lbl_legend}) {
        l->setAlignment(Qt::AlignCenter);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    brush_chip = new QLabel(window);
    brush_chip->setFixedSize(28, 28);
    brush_chip->setStyleSheet(QStringLiteral("border: 1px dashed #999; border-radius: 4px;"));
    lbl_brush = new QLabel(window);
    lbl_brush->setTextFormat(Qt::PlainText);
    lbl_brush->setMinimumWidth(64);
    lbl_brush->setText(QStringLiteral("画笔：\n未选"));
    palette_picker = new PalettePicker(window);
    palette_picker->setToolTip(QString());

    colors_scroll = new QScrollArea(window);
    colors_scroll->setWidgetResizable(true);
    // This limit is also read by refresh_needed_colors(), which never asks for a minimum height
    // above it.
    colors_scroll->setMaximumHeight(190);
    colors_view = new NeededColorsView(colors_scroll);
    colors_scroll->setWidget(colors_view);

    // The signals are connected only after the widgets are filled. Adding the first entry to the
    // empty combo box moves its index from -1 to 0, and that must not reach on_options_changed()
    // during construction.
    connect(btn_import, &QPushButton::clicked, this, &DesignEditor::on_import);
    connect(cmb_fit, &QComboBox::currentIndexChanged, this, &DesignEditor::on_options_changed);
    connect(chk_transparent_white, &QCheckBox::toggled, this, &DesignEditor::on_options_changed);
    connect(chk_dither, &QCheckBox::toggled, this, &DesignEditor::on_options_changed);
    connect(btn_save, &QPushButton::clicked, this, &DesignEditor::on_save_design);
    connect(colors_view, &NeededColorsView::color_chosen, this, &DesignEditor::choose_brush);
    connect(palette_picker, &PalettePicker::color_chosen, this, &DesignEditor::choose_brush);
    connect(canvas, &PixelCanvasView::paint_at, this, &DesignEditor::on_paint_at);
    connect(canvas, &PixelCanvasView::stroke_finished, this, &DesignEditor::on_stroke_finished);
    connect(canvas, &PixelCanvasView::pick_at, this, &DesignEditor::on_pick_at);
}

void DesignEditor::build_undo(QWidget* window) {
    undo_stack = new QUndoStack(this);
    act_undo = new QAction(QStringLiteral("撤销"), window);
    act_undo->setShortcut(QKeySequence::Undo);
    act_redo = new QAction(QStringLiteral("重做"), window);
    act_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // An action's shortcut works only once the action belongs to a widget, so both are added to
    // the window; they then respond wherever the focus is inside it.
    for (QAction* a : {act_undo, act_redo}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(false);
        window->addAction(a);
    }
    btn_undo->setEnabled(false);
    btn_redo->setEnabled(false);
    // A stroke still being drawn becomes its own step first, so that its cells' earlier
    // states are the ones the history holds.
    connect(act_undo, &QAction::triggered, this, [this] {
        on_stroke_finished();
        undo_stack->undo();
    });
    connect(act_redo, &QAction::triggered, this, [this] {
        // If a stroke was still open, pushing it discards the undone steps, so the redo that
        // follows finds nothing to apply.
        on_stroke_finished();
        undo_stack->redo();
    });
    // The buttons go through the actions rather than the stack, so a click also finishes an open
    // stroke first.
    connect(btn_undo, &QPushButton::clicked, act_undo, &QAction::trigger);
    connect(btn_redo, &QPushButton::clicked, act_redo, &QAction::trigger);
    // The slots ignore the signal's value and work out the state anew, because it also depends on
    // the run and on an unfinished stroke.
    connect(undo_stack, &QUndoStack::canUndoChanged, this,
            [this] { set_editing_enabled(!run_active_); });
    connect(undo_stack, &QUndoStack::canRedoChanged, this,
            [this] { set_editing_enabled(!run_active_); });
}

void DesignEditor::show_palette() {
    if (!palette_) {
        return;
    }
    std::vector<QColor> colors;
    QStringList names;
    // Colours and names are added in palette order, so a position in the picker is the palette
    // index that choose_brush() expects.
    for (int i = 0; i < palette_->size(); ++i) {
        const Rgb& c = palette_->rgb[static_cast<std::size_t>(i)];
        colors.emplace_back(int(c.r), int(c.g), int(c.b));
        names << to_qstring(palette_->name(i));
    }
    palette_picker->set_palette(std::move(colors), std::move(names));
}

void DesignEditor::set_run_active(bool active) {
    // The flag is set before the signal goes out, so a slot that calls back into the editor
    // already meets the new state.
    run_active_ = active;
    btn_import->setEnabled(!active);
    btn_save->setEnabled(!active);
    set_editing_enabled(!active);
    emit run_active_changed(active);
}

void DesignEditor::on_import() {
    // Both conditions are checked before the dialog opens, so nobody picks a file that would then
    // be refused. import_file() checks them again for itself.
    if (!palette_) {
        hooks_.warn(window_, QStringLiteral("缺少色板"),
                    QStringLiteral("请先运行 tools/extract_palette 提取色板。"));
        return;
    }
    if (run_active_) {
        // The preview shows the run's progress until it ends.
        emit log(QStringLiteral("填充进行中：请先停止，再导入新图片"));
        return;
    }
    const QString path =
        hooks_.get_open_file_name(window_, QStringLiteral("选择图片"), QString(), picture_filter());
    if (path.isEmpty()) {
        return;
    }
    import_file(path);
}

// The gate for both import paths. convert() and install_design() dereference palette_ without a
// check of their own, so nothing may reach them without passing here or an equal test.
bool DesignEditor::may_import() {
    if (!palette_) {
        hooks_.warn(window_, QStringLiteral("缺少色板"),
                    QStringLiteral("请先运行 tools/extract_palette 提取色板。"));
        return false;
    }
    if (run_active_) {
        emit log(QStringLiteral("填充进行中：请先停止，再导入新图片"));
        return false;
    }
    return true;
}

// Returns true only when the picture is installed, and only then emits file_opened. An unreadable
// file, a failed conversion or a refusal to drop edits returns false and leaves the present design
// as it was.
bool DesignEditor::import_file(const QString& path) {
    if (!may_import()) {
        return false;
    }
    QImage image;
    try {
        image = decode_picture(to_path(path));
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        hooks_.warn(window_, QStringLiteral("无法导入图片"), why);
        emit log(QStringLiteral("✗ 导入失败：%1").arg(why));
        return false;
    }
    if (!take_picture(std::move(image), path, QFileInfo(path).fileName())) {
        return false;
    }
    emit file_opened(path);
    return true;
}

// For pictures that have no file: the empty path makes take_picture() log the name and the size in
// pixels instead of a location. A null image is refused without a message.
bool DesignEditor::import_image(const QImage& image, const QString& name) {
    if (!may_import()) {
        return false;
    }
    if (image.isNull()) {
        return false;
    }
    return take_picture(image, QString(), name);
}

bool DesignEditor::take_picture(QImage image, const QString& path, const QString& name) {
    // Everything is computed before any state is replaced, so a picture that fails (or edits
    // the user keeps) leaves the earlier import on show.
    const ConversionOptions o = options_shown();
    PixelGrid grid;
    MatchResult result;
    // Conversion comes before the question, so the user is not asked to give up edits for a
    // picture that then cannot be converted.
    if (!convert(image, o, grid, result) || !may_drop_edits()) {
        return false;
    }
    // The image is examined before the next line moves it away. The source fields and options must
    // all be set before install_design(), because the caption it refreshes is built from them.
    source_transparent_ = has_transparency(image);
    source_ = std::move(image);
    source_path_ = path;
    source_name_ = name;
    options = o;
    install_design(std::move(grid), std::move(result));
    // A new picture starts with its own most used colour in the brush.
    const auto needed = PaletteMatcher::needed_colors(*match);
    // install_design() picks a brush only when none is chosen, so an option change keeps the
    // user's brush while a new picture replaces it here.
    if (!needed.empty()) {
        choose_brush(static_cast<int>(needed.front().first));
    }
    if (path.isEmpty()) {
        emit log(QStringLiteral("已导入%1：%2×%3 像素")
                     .arg(name)
                     .arg(source_.width())
                     .arg(source_.height()));
    } else {
        emit log(QStringLiteral("已加载图片：%1").arg(native_path(path)));
    }
    if (pixels->pixel_art_block > 0) {
        emit log(to_qstring(pixel_art_note(pixels->pixel_art_block)));
    }
    if (source_transparent_) {
        emit log(options.transparent == AlphaMode::WHITE
                     ? QStringLiteral("图片有透明部分：已按「透明处当作白色」转换")
                     : QStringLiteral("⚠ 图片有透明部分：透明处按其中存着的颜色转换（常是黑色）；"
                                      "要让透明处变白，请勾选「透明处当作白色」"));
    }
    return true;
}

// Writes only to the caller's grid and result. On an exception it reports the reason and returns
// false; the grid may then already be filled, so callers must discard both.
bool DesignEditor::convert(const QImage& image, const ConversionOptions& o, PixelGrid& grid,
                           MatchResult& result) {
    try {
        grid = downsample_picture(image, o, GRID_SIZE);
        result = PaletteMatcher(palette_->rgb).match(grid, o.dither);
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        hooks_.warn(window_, QStringLiteral("无法转换图片"), why);
        emit log(QStringLiteral("✗ 转换失败：%1").arg(why));
        return false;
    }
    return true;
}

ConversionOptions DesignEditor::options_shown() const {
    ConversionOptions o;
    // A combo box without a selection reports -1, which the clamp turns into the first mode.
    o.fit = static_cast<FitMode>(std::clamp(cmb_fit->currentIndex(), 0, 2));
    o.transparent = chk_transparent_white->isChecked() ? AlphaMode::WHITE : AlphaMode::KEEP;
    o.dither = chk_dither->isChecked() ? DitherMode::FLOYD_STEINBERG : DitherMode::NONE;
    return o;
}

// Sets the controls with their signals blocked. They change one after another, and each mixture of
// old and new settings would otherwise reach on_options_changed() as if the user had asked for it.
void DesignEditor::show_options(const ConversionOptions& o) {
    const QSignalBlocker b1(cmb_fit);
    const QSignalBlocker b2(chk_transparent_white);
    const QSignalBlocker b3(chk_dither);
    cmb_fit->setCurrentIndex(static_cast<int>(o.fit));
    chk_transparent_white->setChecked(o.transparent == AlphaMode::WHITE);
    chk_dither->setChecked(o.dither == DitherMode::FLOYD_STEINBERG);
}

// `options` holds what the present cells were converted with, so it changes only together with
// them, or freely while there is no picture. In every refused case the controls are put back to
// it.
void DesignEditor::on_options_changed() {
    const ConversionOptions o = options_shown();
    if (o == options) {
        return;
    }
    if (run_active_) {
        // The run paints the cells it was given; the controls go back to them.
        show_options(options);
        return;
    }
    if (source_.isNull() || !palette_) {
        options = o;  // for the next import
        return;
    }
    PixelGrid grid;
    MatchResult result;
    // If the user keeps the edits or the conversion fails, neither the cells nor the history has
    // been touched yet.
    if (!may_drop_edits() || !convert(source_, o, grid, result)) {
        show_options(options);
        return;
    }
    options = o;
    install_design(std::move(grid), std::move(result));
    emit log(QStringLiteral("已按新的转换选项（%1）重新转换：%2")
                 .arg(options_text(cmb_fit->currentIndex(), chk_transparent_white->isChecked(),
                                   chk_dither->isChecked()),
                      source_name_));
}

bool DesignEditor::may_drop_edits() {
    // Only edits still applied are lost: with every stroke undone the cells are the picture's.
    if (undo_stack->index() == 0 && stroke_.empty()) {
        return true;
    }
    return hooks_.confirm(
        window_, QStringLiteral("放弃修改？"),
        QStringLiteral("当前图案有手动修改。重新转换会丢掉这些修改和撤销记录，继续吗？"));
}

void DesignEditor::install_design(PixelGrid grid, MatchResult result) {
    // The count is read before the result is moved from.
    const std::size_t n = result.indices.size();
    pixels = std::move(grid);
    match = std::move(result);
    edited.assign(n, false);
    white_idx = palette_->whitest_index();
    // The open stroke goes before the history is cleared: clearing signals canUndoChanged, and its
    // slot would keep undo enabled while stroke_ still held cells. The history has to go as well,
    // since its steps hold states of the replaced cells.
    stroke_.clear();
    stroke_slot_.clear();
    undo_stack->clear();
    if (brush < 0) {
        const auto needed = PaletteMatcher::needed_colors(*match);
        if (!needed.empty()) {
            choose_brush(static_cast<int>(needed.front().first));
        }
    }
    // Fresh cells: the veils of an earlier run go.
    canvas->set_data(std::vector<Rgb8>(n), std::vector<bool>(n, false));
    refresh_design();
}

// Rebuilds everything shown from the cells and the edited flags, keeping no state of its own, so
// it can follow any change to them. It runs after each painted cell and once per undo or redo.
void DesignEditor::refresh_design() {
    if (!match || !palette_) {
        return;
    }
    const std::size_t n = match->indices.size();
    if (edited.size() != n) {
        edited.assign(n, false);
    }
    std::vector<Rgb8> shown(n);
    std::vector<bool> flagged(n);
    int n_flagged = 0;
    int n_edited = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Rgb& c = palette_->rgb[static_cast<std::size_t>(match->indices[i])];
        shown[i] = {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)};
        // A cell the user chose is the colour wanted, however far from the picture.
        flagged[i] = !edited[i] && match->distances[i] > cfg_.match_threshold;
        n_flagged += flagged[i] ? 1 : 0;
        n_edited += edited[i] ? 1 : 0;
    }
    canvas->update_data(std::move(shown), std::move(flagged));
    refresh_needed_colors();
    const int n_colors = static_cast<int>(PaletteMatcher::needed_colors(*match).size());
    const QString name = source_name_.isEmpty() ? QStringLiteral("图案") : source_name_;
    QString summary = design_summary(name, n_colors, n_flagged, n_edited,
                                     options.dither == DitherMode::FLOYD_STEINBERG);
    if (source_transparent_ && options.transparent == AlphaMode::KEEP) {
        summary += QStringLiteral("\n图片有透明部分：勾选「透明处当作白色」可让透明处变白");
    }
    // The name's range starts at 0, which relies on the summary beginning with the name; a change
    // to that text must change the range too.
    lbl_info->set_caption(summary, 0, int(name.size()));
}

// Affects only how white is marked in the list of needed colours; the cells stay as they are.
void DesignEditor::set_skip_white(bool skip) {
    skip_white_ = skip;
    refresh_needed_colors();
}

void DesignEditor::refresh_needed_colors() {
    if (!match || !palette_) {
        return;
    }
    const auto needed = PaletteMatcher::needed_colors(*match);
    std::vector<NeededColorsView::Item> items;
    items.reserve(needed.size());
    for (auto [idx, count] : needed) {
        const Rgb& c = palette_->rgb[static_cast<std::size_t>(idx)];
        items.push_back({{int(c.r), int(c.g), int(c.b)},
                         to_qstring(palette_->name(idx)),
                         count,
                         idx,
                         skip_white_ && idx == white_idx});
    }
    // The items are set before the height is taken, so the size hint is that of the new chips.
    // With a frame of 1, chips needing 120 give a minimum of 122, while chips needing 300 stop at
    // the limit of 190.
    colors_view->set_items(items);
    // The log below takes all spare height; the list keeps as much as its chips need, up to
    // its limit, and scrolls beyond that.
    colors_scroll->setMinimumHeight(
        std::min(colors_scroll->maximumHeight(),
                 colors_view->sizeHint().height() + 2 * colors_scroll->frameWidth()));
}

// Every choice of colour ends here, whether from the list, the picker, a picked cell or a new
// picture, so the picker, label and chip stay in step with `brush`. An index outside the palette
// leaves the earlier brush in place.
void DesignEditor::choose_brush(int palette_index) {
    if (!palette_ || palette_index < 0 || palette_index >= palette_->size()) {
        return;
    }
    brush = palette_index;
    palette_picker->set_current(palette_index);
    const Rgb& c = palette_->rgb[static_cast<std::size_t>(palette_index)];
    lbl_brush->setText(QStringLiteral("画笔：\n%1").arg(to_qstring(palette_->name(palette_index))));
    brush_chip->setStyleSheet(
        QStringLiteral(
            "background-color: rgb(%1,%2,%3); border: 1px solid #666; border-radius: 4px;")
            .arg(int(c.r))
            .arg(int(c.g))
            .arg(int(c.b)));
}

void DesignEditor::set_editing_enabled(bool enabled) {
    canvas->set_editable(enabled);
    // An unfinished stroke counts as something to undo although the stack does not hold it yet;
    // the undo action pushes it first.
    act_undo->setEnabled(enabled && (undo_stack->canUndo() || !stroke_.empty()));
    act_redo->setEnabled(enabled && undo_stack->canRedo());
    btn_undo->setEnabled(act_undo->isEnabled());
    btn_redo->setEnabled(act_redo->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(cmb_fit), static_cast<QWidget*>(chk_transparent_white),
                       static_cast<QWidget*>(chk_dither)}) {
        w->setEnabled(enabled);
    }
}

// Writes one cell for painting, undo and redo alike. It checks nothing: match must exist and the
// cell must lie in the grid. It does not redraw the design either, so callers follow it with
// refresh_design(), once for a whole step. At size 24, cell 50 is row 2, column 2.
void DesignEditor::set_cell(int cell, const CellState& state) {
    const auto i = static_cast<std::size_t>(cell);
    match->indices[i] = state.index;
    match->distances[i] = state.distance;
    edited[i] = state.edited;
    // The game does not show this colour there yet.
    canvas->unmark_painted(cell / match->size, cell % match->size);
}

void DesignEditor::on_paint_at(int row, int col) {
    if (!match || !palette_ || brush < 0 || run_active_ || row < 0 || col < 0 ||
        row >= match->size || col >= match->size) {
        return;
    }
    const std::size_t n = match->indices.size();
    if (edited.size() != n) {
        edited.assign(n, false);
    }
    // Each entry is the cell's position in stroke_, or -1 if the stroke has not changed it.
    // Finishing a stroke empties the list, so the size test prepares a new one for the next.
    if (stroke_slot_.size() != n) {
        stroke_slot_.assign(n, -1);
    }
    const int cell = row * match->size + col;
    // Skipping repeats also keeps the recorded earlier state the one from before the stroke.
    if (stroke_slot_[static_cast<std::size_t>(cell)] >= 0) {
        return;  // a stroke changes a cell once
    }
    const auto i = static_cast<std::size_t>(cell);
    const CellState before{match->indices[i], match->distances[i], edited[i]};
    // The reported difference stays the honest one, between the picture's cell and the colour.
    double distance = 0.0;
    // Without a source grid of the same size there is nothing to compare with, and the difference
    // stays 0.
    if (pixels && pixels->size == match->size) {
        const Rgb8& p = pixels->cells[i];
        const Rgb& b = palette_->rgb[static_cast<std::size_t>(brush)];
        distance =
            delta_e_2000(rgb_to_lab(Rgb{double(p[0]), double(p[1]), double(p[2])}), rgb_to_lab(b));
    }
    const CellState after{brush, distance, true};
    // Only a cell the user already painted in this colour is skipped. Painting an untouched cell
    // in the colour it already has still counts, because it sets `edited` and so clears a flag for
    // a poor match.
    if (before == after) {
        return;
    }
    // Taken before the push, the size is the position the new change will get.
    stroke_slot_[i] = static_cast<int>(stroke_.size());
    stroke_.push_back({cell, before, after});
    if (stroke_.size() == 1) {
        set_editing_enabled(true);  // a stroke in progress can be undone
    }
    set_cell(cell, after);
    refresh_design();
}

// Reached from the canvas at the end of a stroke and from undo and redo in the middle of one, so
// an empty stroke is normal and adds no step.
void DesignEditor::on_stroke_finished() {
    if (stroke_.empty()) {
        return;
    }
    std::vector<CellChange> changes = std::move(stroke_);
    // The members are emptied before the push, because pushing signals the undo state and
    // set_editing_enabled() reads stroke_. The explicit clear is needed since a moved-from vector
    // is not guaranteed to be empty.
    stroke_.clear();
    stroke_slot_.clear();
    // Pushing applies the stroke again: it sets the cells as they already are.
    undo_stack->push(new CellStroke(
        std::move(changes), [this](int cell, const CellState& s) { set_cell(cell, s); },
        [this] { refresh_design(); }));
}

void DesignEditor::on_pick_at(int row, int col) {
    if (!match || row < 0 || col < 0 || row >= match->size || col >= match->size) {
        return;
    }
    // Takes the cell's present colour, including one painted in a stroke that is still open.
    choose_brush(static_cast<int>(match->index_at(row, col)));
}

void DesignEditor::on_save_design() {
    if (!match || !palette_) {
        hooks_.warn(window_, QStringLiteral("缺少图片"),
                    QStringLiteral("请先点击「① 导入图片」。"));
        return;
    }
    if (run_active_) {
        return;
    }
    QString path = hooks_.get_save_file_name(window_, QStringLiteral("保存图案"),
                                             default_design_path(source_path_),
                                             QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty()) {
        return;
    }
    // A typed name such as "flower" becomes "flower.png"; a name that already has a suffix is
    // kept.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".png");
    }
    try {
        // The image is built from the current cells, so edits are included, even those of an
        // unfinished stroke. design_saved follows only when nothing was thrown.
        save_design(design_image(*match, palette_->rgb), path);
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        hooks_.warn(window_, QStringLiteral("无法保存图案"), why);
        emit log(QStringLiteral("✗ 保存图案失败：%1").arg(why));
        return;
    }
    emit log(QStringLiteral("已保存图案：%1").arg(native_path(path)));
    emit design_saved(path);
}
