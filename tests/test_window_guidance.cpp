/*
 * Presses the main window's buttons against a simulated desktop and checks what the user is told:
 * log lines, popup caption, legend and the line under the preview. The fixture's tests open a
 * window with a chosen area, act on it, then compare its texts and, where painting matters, the
 * cells that the game model received. Two tests hold a run inside its countdown: the sim.on_event
 * hook and the test signal each other through the atomics held and release. The two plain TESTs
 * call picture_changed and run_end_text directly, with no window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QUndoStack>
#include <algorithm>
#include <atomic>

#include "core/colour/qt_text.h"
#include "core/run/painter.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/run_controller.h"
#include "ui/window_texts.h"
#include "window_on_sim.h"

namespace {

// `button` is the one that changed and `held` the buttons still down afterwards, so a left release
// passes LeftButton and NoButton. sendEvent delivers at once, so callers can check the result on
// the next line.
void send_mouse(PixelCanvasView& w, QEvent::Type type, int r, int c, Qt::MouseButton button,
                Qt::MouseButtons held) {
    const QPointF pos = w.cell_center(r, c);
    QMouseEvent ev(type, pos, w.mapToGlobal(pos), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &ev);
}

// Press and release form a complete stroke, so two clicks that each change a cell leave two undo
// steps.
void click_cell(PixelCanvasView& canvas, int r, int c) {
    send_mouse(canvas, QEvent::MouseButtonPress, r, c, Qt::LeftButton, Qt::LeftButton);
    send_mouse(canvas, QEvent::MouseButtonRelease, r, c, Qt::LeftButton, Qt::NoButton);
}

// The main window on the practice game through a simulated desktop.
class GuidanceTest : public WindowOnSim {
  protected:
    QString answer;

    void open_window(const std::string& cfg_json = GAME_AREA) {
        // The lambda uses w, so open_window_with has to run it once the window exists.
        open_window_with(cfg_json, [this] {
            w->get_open_file_name = [this](QWidget*, const QString&, const QString&,
                                           const QString&) { return answer; };
            w->debug_dir = dir.path() / "debug";
        });
    }

    // A picture of the palette's white, imported.
    void import_white() {
        // One pixel for each of the 24 x 24 cells, in the palette's own white.
        QImage img(24, 24, QImage::Format_RGB32);
        const Rgb& white = shipped().rgb[static_cast<std::size_t>(shipped().whitest_index())];
        img.fill(QColor(int(white.r), int(white.g), int(white.b)));
        answer = to_qstring(dir.path() / "white.png");
        ASSERT_TRUE(img.save(answer));
        w->btn_import->click();
        ASSERT_TRUE(w->design->match.has_value());
    }

    void run_to_end() {
        QSignalSpy done(w.get(), &MainWindow::run_finished);
        w->btn_start->click();
        // The count is checked first because wait() sees only signals sent after it starts; a run
        // that ended during the click would otherwise time out.
        ASSERT_TRUE(done.count() == 1 || done.wait(RUN_WAIT_MS));
    }
};

// The click test looks round the area's centre before and after its click: a game that took
// the click shows a dot there; one that did not (here: no colour chosen yet) shows nothing new,
// and the log lists what to check.
TEST_F(GuidanceTest, ClickTestSaysWhetherThePictureChanged) {
    for (const bool colour_chosen : {true, false}) {
        SCOPED_TRACE(colour_chosen);
        // The area is the game's canvas, so that its centre is the canvas's centre cell.
        model = std::make_unique<GameModel>(shipped());
        const GameRect c = model->canvas_rect();
        // canvas_rect is relative to the game's picture, whose corner lies at 100, 50 on the
        // desktop. A canvas at 300, 200 would give an area at 400, 250.
        open_window(QStringLiteral(R"({"roi": {"x": %1, "y": %2, "w": %3, "h": %4}})")
                        .arg(100 + c.x)
                        .arg(50 + c.y)
                        .arg(c.w)
                        .arg(c.h)
                        .toStdString());
        if (colour_chosen) {
            model->select_color(3);
        }
        w->btn_test->click();
        const QStringList l = lines();
        // Whatever was logged before the click is left out; only the lines after this one are
        // compared.
        const int at =
            int(l.indexOf(QRegularExpression(QString::fromUtf8("^已在区域中心 .* 点击一次$"))));
        ASSERT_GE(at, 0) << l.join("\n").toStdString();
        const QStringList after = l.mid(at + 1);
        if (colour_chosen) {
            EXPECT_EQ(after,
                      (QStringList{QString::fromUtf8("✓ 点击后画面有变化：游戏接受了模拟点击"),
                                   QString::fromUtf8("已记下点击测试点过的格子：之后填充时，若它"
                                                     "不在计划内，会把它涂回白色")}));
            EXPECT_EQ(model->painted_cells(), 1);
        } else {
            // The failure line plus the four lines of click_test_checks, so after[2] to after[4]
            // are the second to fourth checks.
            ASSERT_EQ(after.size(), 5) << after.join("\n").toStdString();
            EXPECT_EQ(after[0], QString::fromUtf8("✗ 点击后画面没有变化"));
            EXPECT_EQ(after.mid(1), click_test_checks());
            EXPECT_TRUE(after[2].contains(QString::fromUtf8("选中一种颜色")));
            EXPECT_TRUE(after[3].contains(QString::fromUtf8("管理员身份运行")));
            EXPECT_TRUE(after[4].contains(QString::fromUtf8("框选的区域须是游戏的画面")));
            EXPECT_EQ(model->painted_cells(), 0);
        }
        EXPECT_FALSE(w->isMinimized());
    }
}

TEST(PictureChanged, AFewPixelsAreNoiseADotIsAChange) {
    BgrImage a;
    a.width = 20;
    a.height = 20;
    a.data.assign(20 * 20 * 3, 200);
    BgrImage b = a;
    EXPECT_FALSE(picture_changed(a, b));
    // A cursor's trace: a handful of pixels, or a slight shift of every one.
    for (int i = 0; i < 5; ++i) {
        // Three bytes a pixel and 20 pixels a row make a step of 21 pixels one row down and one
        // column right. For i = 4 the byte is 252, pixel 84, which is row 4, column 4: five
        // scattered pixels on the diagonal.
        b.data[std::size_t(i) * 3 * 21] = 0;
    }
    EXPECT_FALSE(picture_changed(a, b));
    BgrImage shaded = a;
    for (auto& v : shaded.data) {
        // Every byte moves by 10, from 200 to 210: the whole picture differs, but too little to
        // count.
        v = 210;
    }
    EXPECT_FALSE(picture_changed(a, shaded));
    // A 4 x 4 dot in another colour.
    BgrImage dot = a;
    for (int y = 8; y < 12; ++y) {
        for (int x = 8; x < 12; ++x) {
            // Only the third byte of each pixel changes, from 200 to 30, so 16 pixels of 400
            // differing in one channel must be enough.
            dot.data[std::size_t(y * 20 + x) * 3 + 2] = 30;
        }
    }
    EXPECT_TRUE(picture_changed(a, dot));
}

TEST_F(GuidanceTest, DetectionPopupSaysWhatWasFound) {
    open_window();
    QString caption;
    // Replaces the modal popup, so nobody has to close it. It runs during the click below, which
    // is why caption can be read straight afterwards.
    w->exec_dialog = [&](QDialog& d) {
        const auto* label = d.findChild<QLabel*>("popup_caption");
        ASSERT_NE(label, nullptr);
        caption = label->text();
        // One line under the picture.
        const auto* image = d.findChild<QLabel*>("popup_image");
        // The dialog is not shown here, so it must be laid out by hand before the positions of its
        // labels mean anything.
        d.adjustSize();
        EXPECT_GT(label->geometry().top(), image->geometry().bottom());
    };
    w->btn_detect->click();
    EXPECT_TRUE(caption.startsWith(QString::fromUtf8("找到：画布（格子 ")))
        << caption.toStdString();
    EXPECT_TRUE(caption.contains(QString::fromUtf8("色板面板")));
    EXPECT_FALSE(caption.contains(QString::fromUtf8("未找到")));
    EXPECT_TRUE(lines()[lines().size() - 2].startsWith(QString::fromUtf8("✓ 当前可见色块 ")));
}

// An area with no game in it: a grey desktop.
TEST_F(GuidanceTest, DetectionOfAnAreaWithoutTheGameSaysNothingWasFound) {
    // The game covers x 100 to 1380 and y 50 to 850, so an area starting at 1500, 900 misses it
    // entirely.
    open_window(R"({"roi": {"x": 1500, "y": 900, "w": 300, "h": 150}, "start_delay_s": 0})");
    QString caption;
    w->exec_dialog = [&](QDialog& d) { caption = d.findChild<QLabel*>("popup_caption")->text(); };
    w->btn_detect->click();
    const QStringList l = lines();
    ASSERT_GE(l.size(), 3);
    EXPECT_TRUE(l[l.size() - 3].startsWith(QString::fromUtf8("✗ 画布定位失败")));
    EXPECT_TRUE(l[l.size() - 2].startsWith(QString::fromUtf8("✗ 未识别到任何色块")))
        << l[l.size() - 2].toStdString();
    // Searches the whole log, so a success line must not appear anywhere, not just at the end.
    EXPECT_TRUE(l.filter(QString::fromUtf8("✓ 当前可见色块")).isEmpty());
    EXPECT_EQ(caption, QString::fromUtf8("未找到：画布、色板面板、色块"));
}

TEST_F(GuidanceTest, PreviewCaptionExplainsFramesAndVeil) {
    open_window();
    ASSERT_NE(w->lbl_legend, nullptr);
    EXPECT_TRUE(w->lbl_legend->text().contains(QString::fromUtf8("红框")));
    EXPECT_TRUE(w->lbl_legend->text().contains(QString::fromUtf8("白色半透明")));
    EXPECT_TRUE(w->lbl_legend->isVisible());
    // Under the preview and its summary line.
    EXPECT_GT(w->lbl_legend->geometry().top(), w->canvas->geometry().bottom());
    EXPECT_GT(w->lbl_legend->geometry().top(), w->lbl_info->geometry().bottom());
}

// The edits are what a run paints; during the run the preview takes none and keeps its veils.
TEST_F(GuidanceTest, RunPaintsTheEditedPictureAndLocksEditingMeanwhile) {
    // A start delay of 1 gives the countdown a sleep with e.x equal to 1000, which the hook below
    // looks for. Changing one means changing the other.
    open_window(R"({"roi": {"x": 100, "y": 50, "w": 1280, "h": 800}, "start_delay_s": 1})");
    import_white();
    const auto& names = shipped().names;
    const int black = int(std::find(names.begin(), names.end(), "黑") - names.begin());
    // If the name is not found, std::find gives the end and black equals the number of names,
    // which fails here instead of choosing a wrong brush.
    ASSERT_LT(black, shipped().size());
    w->design->choose_brush(black);
    click_cell(*w->canvas, 3, 4);
    click_cell(*w->canvas, 20, 17);
    ASSERT_EQ(w->design->undo_stack->count(), 2);

    // Hold the run in its countdown while the window is tried.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // Runs on the run's own thread, since the test's thread is sleeping in its loop meanwhile.
    // !held makes it stop one sleep only, and the loop gives up after 1000 x 10 ms, about 10
    // seconds, so a forgotten release cannot hang the run.
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::SLEEP && e.x == 1000 && !held) {
            held = true;
            for (int i = 0; i < 1000 && !release; ++i) {
                QThread::msleep(10);
            }
        }
    };
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    for (int i = 0; i < 500 && !held; ++i) {
        QThread::msleep(10);
    }
    ASSERT_TRUE(held);
    // The other cells are white and skipped, which leaves the two black ones.
    EXPECT_EQ(plan_cell_count(w->run->worker->plan), 2);
    // Nothing has been painted yet, so this veil is set by hand to see whether the clicks below
    // disturb it.
    w->canvas->mark_painted(3, 4);
    const auto before = w->design->match->indices;
    click_cell(*w->canvas, 10, 10);
    w->btn_undo->click();
    EXPECT_FALSE(w->btn_undo->isEnabled());
    EXPECT_FALSE(w->cmb_fit->isEnabled());
    EXPECT_EQ(w->design->match->indices, before);
    EXPECT_EQ(w->design->undo_stack->index(), 2);
    EXPECT_TRUE((*w->canvas->painted())[3 * 24 + 4]) << "the veil stays";
    // Must come before the wait, or the run stays in its countdown until the hook gives up.
    release = true;
    ASSERT_TRUE(done.wait(RUN_WAIT_MS));

    EXPECT_EQ(model->cell(3, 4), black);
    EXPECT_EQ(model->cell(20, 17), black);
    EXPECT_EQ(model->painted_cells(), 2);
    EXPECT_TRUE(
        w->lbl_info->text().startsWith(QString::fromUtf8("✓ 填充完成：2 / 2 格都已画好，用时 ")))
        << w->lbl_info->text().toStdString();
    // Editing is back.
    EXPECT_TRUE(w->btn_undo->isEnabled());
    EXPECT_TRUE(w->cmb_fit->isEnabled());
    // Takes back the last click, cell 20, 17, which turns white again in the design.
    w->btn_undo->click();
    EXPECT_EQ(w->design->match->index_at(20, 17), shipped().whitest_index());
}

TEST_F(GuidanceTest, LineUnderThePreviewSaysHowTheRunEnded) {
    open_window();
    import_white();
    // Everything white is skipped: the run fails at once.
    run_to_end();
    EXPECT_TRUE(w->lbl_info->text().startsWith(
        QString::fromUtf8("✗ 填充失败：落格计划为空（可能所有格子都被跳过了）（用时 ")))
        << w->lbl_info->text().toStdString();

    // Stopped in its countdown: nothing painted, ④ goes on.
    open_window(R"({"roi": {"x": 100, "y": 50, "w": 1280, "h": 800}, "start_delay_s": 1})");
    import_white();
    w->design->choose_brush(1);
    click_cell(*w->canvas, 0, 0);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::SLEEP && e.x == 1000 && !held) {
            held = true;
            for (int i = 0; i < 1000 && !release; ++i) {
                QThread::msleep(10);
            }
        }
    };
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    for (int i = 0; i < 500 && !held; ++i) {
        QThread::msleep(10);
    }
    // Stop is pressed while the countdown is still held, so the request is already there when the
    // sleep returns and no cell gets painted.
    w->btn_stop->click();
    release = true;
    ASSERT_TRUE(done.wait(RUN_WAIT_MS));
    EXPECT_TRUE(w->lbl_info->text().startsWith(QString::fromUtf8("已停止：")))
        << w->lbl_info->text().toStdString();
    // The one black cell is the whole plan, so one is missing.
    EXPECT_TRUE(w->lbl_info->text().contains(QString::fromUtf8("还差 1 格")));
    EXPECT_TRUE(w->lbl_info->text().contains(QString::fromUtf8("④ 开始填充")));
}

// Every end says how long the run took, rounded to the second.
TEST(RunEndText, EachEndWithItsDuration) {
    // The numbers are cells painted, cells planned and cells left, then the reason and the
    // milliseconds. 44'400 rounds down to 44 seconds, 12'600 up to 13 and 499 down to 0; from a
    // minute on, 125'000 becomes 2 minutes 5 seconds.
    EXPECT_EQ(run_end_text(RunEnd::COMPLETE, 476, 476, 0, {}, 44'400),
              QString::fromUtf8("✓ 填充完成：476 / 476 格都已画好，用时 44 秒"));
    EXPECT_EQ(
        run_end_text(RunEnd::STOPPED, 100, 476, 376, {}, 12'600),
        QString::fromUtf8(
            "已停止：已填 100 / 476 格，还差 376 格，用时 13 秒；再按「④ 开始填充」可接着画"));
    EXPECT_EQ(run_end_text(RunEnd::PARTIAL, 470, 476, 6, {}, 125'000),
              QString::fromUtf8(
                  "未全部完成：6 格没有画好（原因见日志），已填 470 / 476 格，用时 2 分 5 秒"));
    // The %1 inside the reason must come out as it is; filling the text with chained arg() calls
    // could replace it with a later value.
    EXPECT_EQ(run_end_text(RunEnd::FAILED, 3, 476, 0, QStringLiteral("列表%1不动"), 499),
              QString::fromUtf8("✗ 填充失败：列表%1不动（已填 3 / 476 格，用时 0 秒）"));
    // With no cells planned the painted count is left out, and an exact minute still shows its 0
    // seconds.
    EXPECT_EQ(run_end_text(RunEnd::FAILED, 0, 0, 0, QStringLiteral("x"), 60'000),
              QString::fromUtf8("✗ 填充失败：x（用时 1 分 0 秒）"));
}

}  // namespace
