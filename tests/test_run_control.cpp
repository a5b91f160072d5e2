#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "core/colour/qt_text.h"
#include "core/run/painter.h"
#include "ui/image_popup.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/run_bar.h"
#include "ui/run_controller.h"
#include "ui/window_texts.h"
#include "window_on_sim.h"

namespace {

class RunControlTest : public WindowOnSim {
  protected:
    void open_window(const std::string& cfg_json = GAME_AREA) {
        open_window_with(cfg_json, [] {});
    }

    // A picture's match made directly: 100 cells of the palette's white, the rest spread
    // over a few colours of the list's first screen.
    void set_match(int white_cells) {
        MatchResult m{24, std::vector<std::int64_t>(576), std::vector<double>(576, 0.0)};
        const int white = shipped().whitest_index();
        for (int i = 0; i < 576; ++i) {
            m.indices[i] = i < white_cells ? white : 4 + i % 5;
        }
        w->design->match = m;
        w->design->white_idx = white;
        std::vector<Rgb8> colors(576, Rgb8{1, 2, 3});
        w->canvas->set_data(colors, std::vector<bool>(576, false));
    }

    void run_to_end() {
        QSignalSpy done(w.get(), &MainWindow::run_finished);
        w->btn_start->click();
        ASSERT_TRUE(done.count() == 1 || done.wait(RUN_WAIT_MS));
        EXPECT_EQ(done.count(), 1);
    }

    void expect_idle() const {
        EXPECT_TRUE(w->btn_start->isEnabled());
        EXPECT_FALSE(w->btn_stop->isEnabled());
        EXPECT_FALSE(w->isMinimized());
    }
};

TEST_F(RunControlTest, SkippingWhitePlansTheRestAndPaintsIt) {
    open_window();
    set_match(100);
    ASSERT_TRUE(w->chk_skip_white->isChecked());
    run_to_end();
    EXPECT_TRUE(lines().contains(QString::fromUtf8("跳过纯白格 100 个")));
    ASSERT_TRUE(w->run->worker);
    EXPECT_EQ(plan_cell_count(w->run->worker->plan), 476);
    EXPECT_EQ(lines().back(),
              QString::fromUtf8("✓ 全部格子填充完成！请在游戏中检查并手动保存/发布。"));
    EXPECT_TRUE(w->lbl_info->text().startsWith(
        QString::fromUtf8("✓ 填充完成：476 / 476 格都已画好，用时 ")))
        << w->lbl_info->text().toStdString();
    expect_idle();
    EXPECT_EQ(model->painted_cells(), 476);
    const auto& painted = *w->canvas->painted();
    EXPECT_FALSE(painted[0]);  // a white cell, skipped
    EXPECT_TRUE(painted[575]);
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(RunControlTest, UncheckedPlansEveryCell) {
    open_window();
    set_match(100);
    w->chk_skip_white->setChecked(false);
    run_to_end();
    EXPECT_TRUE(lines().filter(QString::fromUtf8("跳过纯白格")).isEmpty());
    EXPECT_EQ(plan_cell_count(w->run->worker->plan), 576);
    // The hot-key line is one of the two, whichever the machine allows.
    EXPECT_EQ(lines().filter(QString::fromUtf8("ESC")).size(), 1);
}

TEST_F(RunControlTest, AllWhitePictureFailsWithTheEmptyPlanMessage) {
    open_window();
    set_match(576);
    run_to_end();
    EXPECT_EQ(lines().back(), QString::fromUtf8("✗ 失败：落格计划为空（可能所有格子都被跳过了）"));
    EXPECT_EQ(warnings,
              QStringList{QString::fromUtf8("填充失败|落格计划为空（可能所有格子都被跳过了）")});
    expect_idle();
}

TEST_F(RunControlTest, PreviewFollowsWhatTheCanvasShows) {
    open_window();
    set_match(100);
    // The game loses one cell's paint mid-run; the check takes its veil back until the cell
    // is painted again.
    bool lost = false;
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (!lost && e.kind == SimDesktop::Event::GRAB && model->cell_clicks() > 200) {
            model->set_cell(23, 23, GameModel::UNPAINTED);
            lost = true;
        }
    };
    run_to_end();
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lines().contains(
        QString::fromUtf8("画布上还有 1 格与计划不符，回到色板顶部补画（第 1 遍）")));
    EXPECT_TRUE((*w->canvas->painted())[575]);
    EXPECT_EQ(model->painted_cells(), 476);
    EXPECT_TRUE(w->lbl_info->text().startsWith(
        QString::fromUtf8("✓ 填充完成：476 / 476 格都已画好，用时 ")))
        << w->lbl_info->text().toStdString();

    // A new import of the same picture clears the veils; the next run finds every cell painted,
    // clicks none and veils them all again.
    set_match(100);
    const int clicks = model->cell_clicks();
    run_to_end();
    EXPECT_EQ(model->cell_clicks(), clicks);
    const auto& painted = *w->canvas->painted();
    EXPECT_EQ(std::count(painted.begin(), painted.end(), true), 476);
    EXPECT_FALSE(painted[0]);
    EXPECT_TRUE(lines().contains(QString::fromUtf8("画布上已有 476 格与计划一致，不再点击")));
    EXPECT_EQ(lines().back(),
              QString::fromUtf8("✓ 全部格子填充完成！请在游戏中检查并手动保存/发布。"));
}

TEST_F(RunControlTest, StartRightAfterAnEndRunsAgainWhileTheThreadReturns) {
    open_window();
    set_match(100);
    // The first run's thread is held after its end was signalled until ④ has been pressed
    // again: the window has taken the end, so the press starts the next run (and waits for that
    // thread to return).
    // The second run's thread lets its desktop go after the end has reached this test, maybe
    // after the test has returned: the hook's state is the hook's own, not this frame's.
    struct Hold {
        std::atomic<bool> pressed_again{false};
        std::atomic<int> closes{0};
    };
    const auto hold = std::make_shared<Hold>();
    std::atomic<bool>& pressed_again = hold->pressed_again;
    // Only a run's thread is held: the window's own look at the area before ④ lets its
    // desktop go on the window's thread.
    sim.on_close = [hold] {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            return;
        }
        if (hold->closes++ == 0) {
            while (!hold->pressed_again) {
                QThread::msleep(1);
            }
        }
    };
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    ASSERT_TRUE(done.wait(RUN_WAIT_MS));
    ASSERT_TRUE(w->run->running() == false);
    const int clicks = model->cell_clicks();
    // The press is in before ④ handles it (a click emits pressed before clicked): the first
    // thread is let go only then, however long the window takes to get there.
    QObject::connect(w->btn_start, &QAbstractButton::pressed, w.get(),
                     [&pressed_again] { pressed_again = true; });
    w->btn_start->click();
    const bool started = w->btn_stop->isEnabled();
    ASSERT_TRUE(started) << "the press right after the end started nothing";
    EXPECT_FALSE(w->btn_start->isEnabled());
    ASSERT_TRUE(done.count() == 2 || done.wait(RUN_WAIT_MS));
    EXPECT_EQ(model->cell_clicks(), clicks);  // every cell was already painted
    EXPECT_TRUE(lines().contains(QString::fromUtf8("画布上已有 476 格与计划一致，不再点击")));
    expect_idle();
}

TEST_F(RunControlTest, RefusalsStartNothing) {
    open_window(R"({"start_delay_s": 0})");
    w->btn_start->click();
    set_match(0);
    w->btn_start->click();
    EXPECT_EQ(warnings, (QStringList{QString::fromUtf8("缺少图片|请先点击「① 导入图片」。"),
                                     QString::fromUtf8("缺少区域|请先点击「② 框选游戏区域」。")}));
    EXPECT_FALSE(w->run->worker);
    expect_idle();
}

TEST_F(RunControlTest, StopTwiceLogsTwiceAndTheRunEndsOnce) {
    open_window(R"({"roi": {"x": 100, "y": 50, "w": 1280, "h": 800}, "start_delay_s": 3})");
    set_match(0);
    std::atomic<int> presses{0};
    std::atomic<bool> in_countdown{false};
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::SLEEP && e.x == 1000 && !in_countdown) {
            in_countdown = true;
            // Hold the run in its countdown until both presses are in.
            while (presses < 2) {
                QThread::msleep(1);
            }
        }
    };
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    EXPECT_FALSE(w->btn_start->isEnabled());
    EXPECT_TRUE(w->btn_stop->isEnabled());
    for (int i = 0; i < 500 && !in_countdown; ++i) {
        QThread::msleep(10);
    }
    ASSERT_TRUE(in_countdown);
    w->btn_stop->click();
    emit w->hotkey_stop();  // Esc anywhere does the same
    QCoreApplication::processEvents();
    presses = 2;
    ASSERT_TRUE(done.wait(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(lines().filter(QString::fromUtf8("正在停止…（当前点击完成后即停）")).size(), 2);
    EXPECT_EQ(lines().back(),
              QString::fromUtf8("结束：剩余 576 格未填（已停止）；再按「④ 开始填充」可接着画，"
                                "画布上已画好的格子不会重画"));
    expect_idle();
    EXPECT_EQ(model->cell_clicks() + model->swatch_clicks(), 0);
}

// While a run paints, the run bar shows outside the game area with the progress and 停止;
// the window's other steps are disabled and refuse; a press on the bar's 停止 stops the run.
TEST_F(RunControlTest, RunBarOutsideTheGameStopsTheRunAndTheOtherStepsWait) {
    open_window(R"({"roi": {"x": 100, "y": 50, "w": 1280, "h": 800}, "start_delay_s": 3})");
    set_match(0);
    std::atomic<bool> in_countdown{false};
    std::atomic<bool> release{false};
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::SLEEP && e.x == 1000 && !in_countdown) {
            in_countdown = true;
            while (!release) {
                QThread::msleep(1);
            }
        }
    };
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    for (int i = 0; i < 500 && !in_countdown; ++i) {
        QThread::msleep(10);
    }
    ASSERT_TRUE(in_countdown);
    QCoreApplication::processEvents();

    RunBar* bar = w->run->run_bar.get();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    const QRect area(100, 50, 1280, 800);
    EXPECT_FALSE(bar->frameGeometry().intersects(area));
    EXPECT_TRUE(w->screen()->availableGeometry().contains(bar->frameGeometry()));

    // Every step that would look at, click or change what the run works on waits.
    for (QWidget* b : std::initializer_list<QWidget*>{w->btn_import, w->btn_roi, w->btn_detect,
                                                      w->btn_test, w->btn_start, w->cmb_fit,
                                                      w->chk_transparent_white, w->chk_dither}) {
        EXPECT_FALSE(b->isEnabled()) << b->metaObject()->className();
    }
    EXPECT_TRUE(w->btn_stop->isEnabled());
    const std::size_t events = sim.events.size();
    const QStringList before = lines();
    w->run->on_test_click();
    w->run->on_detect();
    w->run->on_pick_roi();
    w->design->on_import();
    EXPECT_EQ(lines().mid(before.size()),
              (QStringList{QString::fromUtf8("填充进行中：请先停止，再点击测试"),
                           QString::fromUtf8("填充进行中：请先停止，再检测界面"),
                           QString::fromUtf8("填充进行中：请先停止，再框选游戏区域"),
                           QString::fromUtf8("填充进行中：请先停止，再导入新图片")}));
    EXPECT_EQ(w->run->selector(), nullptr);
    EXPECT_TRUE(warnings.isEmpty() && infos.isEmpty());
    // The run, held in its countdown, added nothing either: none of them clicked or looked.
    EXPECT_EQ(sim.events.size(), events);

    QTest::mouseClick(bar->btn_stop, Qt::LeftButton);
    EXPECT_TRUE(w->run->worker->stop_requested());
    release = true;
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(w->lbl_info->text().startsWith(QString::fromUtf8("已停止：")))
        << w->lbl_info->text().toStdString();
    EXPECT_TRUE(w->lbl_info->text().contains(QString::fromUtf8("用时 ")));
    EXPECT_EQ(model->cell_clicks() + model->swatch_clicks(), 0);
    EXPECT_FALSE(bar->isVisible());
    expect_idle();
    for (QWidget* b : std::initializer_list<QWidget*>{w->btn_import, w->btn_roi, w->btn_detect,
                                                      w->btn_test, w->cmb_fit}) {
        EXPECT_TRUE(b->isEnabled()) << b->metaObject()->className();
    }
}

// The run bar's place is the run's pause region: with the pointer resting on the bar (on its
// way to 停止) the run presses nothing, and goes on once the pointer leaves.
TEST_F(RunControlTest, PointerOnTheRunBarPausesTheRun) {
    open_window(R"({"roi": {"x": 100, "y": 50, "w": 1280, "h": 800}, "start_delay_s": 1})");
    set_match(0);
    std::atomic<bool> placed{false};
    std::atomic<int> bar_x{0};
    std::atomic<int> bar_y{0};
    std::atomic<bool> on_bar{false};
    bool resting = false;  // on the worker's thread only
    // The run's moves, presses, releases and notches while the pointer rests on the bar.
    int input_on_bar = 0;
    int waits_on_bar = 0;
    // All on the worker's thread: the pointer goes onto the bar at the countdown and leaves
    // after a few of the run's looks.
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::SLEEP && e.x == 1000 && !on_bar) {
            while (!placed) {
                QThread::msleep(1);
            }
            sim.pointer = {bar_x, bar_y};
            on_bar = true;
            resting = true;
        } else if (on_bar && resting &&
                   (e.kind == SimDesktop::Event::MOVE || e.kind == SimDesktop::Event::PRESS ||
                    e.kind == SimDesktop::Event::RELEASE || e.kind == SimDesktop::Event::WHEEL)) {
            ++input_on_bar;
        } else if (on_bar && resting && e.kind == SimDesktop::Event::SLEEP && ++waits_on_bar == 8) {
            sim.pointer = {700, 900};  // off the bar, off the canvas
            resting = false;
        }
    };
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    RunBar* bar = w->run->run_bar.get();
    ASSERT_NE(bar, nullptr);
    const QPoint centre = bar->frameGeometry().center();
    bar_x = centre.x();
    bar_y = centre.y();
    placed = true;
    ASSERT_TRUE(done.count() == 1 || done.wait(RUN_WAIT_MS));
    EXPECT_TRUE(lines().contains(QString::fromUtf8("鼠标停在运行条上：暂停点击，移开后继续")))
        << lines().join("\n").toStdString();
    EXPECT_GE(waits_on_bar, 8);
    EXPECT_EQ(input_on_bar, 0);
    EXPECT_EQ(model->painted_cells(), 576);
}

TEST_F(RunControlTest, EscWithoutARunChangesNothing) {
    open_window();
    const QStringList before = lines();
    emit w->hotkey_stop();
    w->btn_stop->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(lines(), before);
}

TEST_F(RunControlTest, ClosingTheWindowStopsTheRunAndWaitsForIt) {
    open_window(R"({"roi": {"x": 100, "y": 50, "w": 1280, "h": 800}, "start_delay_s": 3})");
    set_match(0);
    std::atomic<bool> held{false};
    // Set on this thread once the click returns; the run may reach its countdown before that.
    std::atomic<PaintWorker*> running{nullptr};
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::SLEEP && e.x == 1000 && !held) {
            held = true;
            for (;;) {
                const PaintWorker* r = running.load();
                if (r != nullptr && r->stop_requested()) {
                    break;
                }
                QThread::msleep(1);
            }
        }
    };
    w->btn_start->click();
    running = w->run->worker.get();
    for (int i = 0; i < 500 && !held; ++i) {
        QThread::msleep(10);
    }
    ASSERT_TRUE(held);
    w->close();
    EXPECT_TRUE(running.load()->isFinished());
    EXPECT_TRUE(running.load()->stop_requested());
}

TEST_F(RunControlTest, DetectionCheckWritesAndShowsTheOverlay) {
    open_window();
    w->debug_dir = dir.path() / "debug";
    QSize shown;
    QString title;
    w->exec_dialog = [&](QDialog& d) {
        title = d.windowTitle();
        const auto* label = d.findChild<QLabel*>("popup_image");
        ASSERT_NE(label, nullptr);
        shown = label->pixmap().size();
    };
    w->btn_detect->click();
    const QStringList l = lines();
    ASSERT_GE(l.size(), 3);
    EXPECT_TRUE(l[l.size() - 3].startsWith(QString::fromUtf8("✓ 画布定位：格子 ")))
        << l.join("\n").toStdString();
    EXPECT_TRUE(l[l.size() - 2].startsWith(QString::fromUtf8("✓ 当前可见色块 ")));
    const auto file = dir.path() / "debug" / "detect_overlay.png";
    EXPECT_EQ(l.back(), QString::fromUtf8("检测叠加图已保存：") + to_qstring(file));
    EXPECT_EQ(title, QString::fromUtf8("检测结果（绿框=画布，黄圈=识别到的色块）"));
    EXPECT_EQ(shown.width(), 900);                         // 1280 wide, scaled down
    EXPECT_NEAR(shown.height(), 800 * 900.0 / 1280, 1.0);  // aspect ratio kept
    EXPECT_FALSE(w->isMinimized());

    const QImage overlay(to_qstring(file));
    ASSERT_EQ(overlay.size(), QSize(1280, 800));
    // A yellow circle round the first swatch, a green frame round the canvas.
    const GameRect s0 = model->swatch_rect(0, sim.now_ms);
    bool yellow = false;
    for (int dx = -12; dx <= 12 && !yellow; ++dx) {
        const QColor c = overlay.pixelColor(s0.x + s0.w / 2 + dx, s0.y + s0.h / 2);
        yellow = c == QColor(255, 255, 0);
    }
    EXPECT_TRUE(yellow);
    const GameRect canvas = model->canvas_rect();
    bool green = false;
    for (int dy = -4; dy <= 4 && !green; ++dy) {
        green = overlay.pixelColor(canvas.x + canvas.w / 2, canvas.y + dy) == QColor(0, 200, 0);
    }
    EXPECT_TRUE(green);

    // A second check replaces the file.
    std::filesystem::resize_file(file, 10);
    w->btn_detect->click();
    EXPECT_EQ(QImage(to_qstring(file)).size(), QSize(1280, 800));
}

// A tall, narrow area: the dialog must still fit the screen, so the height caps the scale too.
TEST_F(RunControlTest, DetectionPopupOfATallAreaFitsTheScreen) {
    open_window(R"({"roi": {"x": 100, "y": 50, "w": 300, "h": 2400}})");
    w->debug_dir = dir.path() / "debug";
    QSize shown;
    w->exec_dialog = [&](QDialog& d) {
        shown = d.findChild<QLabel*>("popup_image")->pixmap().size();
    };
    w->btn_detect->click();
    const int room = w->screen()->availableGeometry().height();
    EXPECT_LE(shown.height(), room - POPUP_CHROME_PX);
    EXPECT_GE(shown.height(), room - POPUP_CHROME_PX - 1);
    EXPECT_NEAR(shown.width(), 300.0 * shown.height() / 2400, 1.0);  // aspect ratio kept
}

TEST_F(RunControlTest, DetectionCheckRefusalsAndAFailedCapture) {
    open_window(R"({"roi": {"x": 100, "y": 50, "w": 800, "h": 600}})");
    w->debug_dir = dir.path() / "debug";
    QSize shown;
    w->exec_dialog = [&](QDialog& d) {
        shown = d.findChild<QLabel*>("popup_image")->pixmap().size();
    };
    w->btn_detect->click();
    EXPECT_EQ(shown, QSize(800, 600)) << "not scaled when 900 wide or less";

    sim.on_event = [](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::GRAB) {
            throw std::runtime_error("截图失败：测试");
        }
    };
    w->btn_detect->click();
    EXPECT_EQ(lines().back(), QString::fromUtf8("✗ 截取游戏区域失败：截图失败：测试"));
    EXPECT_FALSE(w->isMinimized());

    w->cfg.roi = Region{};
    w->btn_detect->click();
    w->cfg.roi = Region{1, 1, 100, 100};
    w->palette_.reset();
    w->btn_detect->click();
    EXPECT_EQ(
        warnings,
        (QStringList{QString::fromUtf8("缺少区域|请先点击「② 框选游戏区域」。"),
                     QString::fromUtf8("缺少色板|请先运行 tools/extract_palette 提取色板。")}));
}

TEST_F(RunControlTest, ClickTestClicksTheAreaCentreOnce) {
    open_window(R"({"roi": {"x": 100, "y": 100, "w": 801, "h": 601}})");
    w->btn_test->click();
    std::vector<SimDesktop::Event> presses;
    for (const auto& e : sim.events) {
        if (e.kind == SimDesktop::Event::PRESS || e.kind == SimDesktop::Event::RELEASE) {
            presses.push_back(e);
        }
    }
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].x, 500);
    EXPECT_EQ(presses[0].y, 400);
    EXPECT_EQ(presses[1].t_ms - presses[0].t_ms, 150 + 10);  // the hold after the press pause
    // It looks round the point before and after; the game took no colour, so nothing changed.
    const QStringList l = lines();
    const QStringList checks = click_test_checks();
    ASSERT_GE(l.size(), checks.size() + 2);
    EXPECT_EQ(l.mid(l.size() - checks.size() - 2, 2),
              (QStringList{QString::fromUtf8("已在区域中心 (500, 400) 点击一次"),
                           QString::fromUtf8("✗ 点击后画面没有变化")}));
    EXPECT_EQ(l.mid(l.size() - checks.size()), checks);
    int grabs = 0;
    for (const auto& e : sim.events) {
        grabs += e.kind == SimDesktop::Event::GRAB ? 1 : 0;
    }
    EXPECT_EQ(grabs, 2);
    EXPECT_FALSE(w->isMinimized());
}

TEST_F(RunControlTest, ClickTestRefusalAndFailSafe) {
    open_window(R"({})");
    w->btn_test->click();
    EXPECT_EQ(infos, QStringList{QString::fromUtf8("提示|请先点击「② 框选游戏区域」。")});
    EXPECT_TRUE(sim.events.empty());

    w->cfg.roi = Region{100, 100, 801, 601};
    sim.pointer = {0, 0};  // resting in a corner
    w->btn_test->click();
    EXPECT_TRUE(lines().back().startsWith(QString::fromUtf8("✗ 点击测试失败：")))
        << lines().back().toStdString();
    EXPECT_FALSE(w->isMinimized());
    for (const auto& e : sim.events) {
        EXPECT_NE(e.kind, SimDesktop::Event::PRESS);
    }
}

}  // namespace
