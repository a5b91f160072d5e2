#include "core/painter.h"

#include <set>

#include "core/grid_locator.h"
#include "core/palette_scanner.h"
#include "core/qt_text.h"

PaintWorker::PaintWorker(PaintPlan plan_, KnownPalette palette_, Region roi_, AppConfig cfg_,
                         QObject* parent, DesktopFactory desktop_factory)
    : QThread(parent),
      plan(std::move(plan_)),
      palette(std::move(palette_)),
      roi(roi_),
      cfg(cfg_),
      desktop_factory_(std::move(desktop_factory)) {}

PaintWorker::~PaintWorker() {
    // Never leave a running thread behind an object that is going away.
    stop();
    wait();
}

void PaintWorker::run() {
    try {
        std::unique_ptr<Desktop> desktop = desktop_factory_();
        run_paint(*desktop);
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    } catch (...) {
        emit failed(QStringLiteral("未知错误"));
    }
}

PaintWorker::Point PaintWorker::scroll_point() const {
    return {roi.x + static_cast<int>(roi.w * 0.8), roi.y + static_cast<int>(roi.h * 0.6)};
}

void PaintWorker::back_to_top(Desktop& desktop, PaletteScanner& scanner) {
    const Point p = scroll_point();
    for (int attempt = 0; attempt < MAX_SCROLL_UP; ++attempt) {
        if (stop_requested()) {
            return;
        }
        if (scanner.scan(desktop.grab(roi)).contains(TOP_MARKER_INDEX)) {
            emit log(QStringLiteral("色板已回到顶部"));
            return;
        }
        desktop.scroll_up(cfg.scroll_step, p.x, p.y, cfg.scroll_settle_ms, SCROLL_HOVER_MS,
                          cfg.scroll_pulse_ms);
    }
    emit log(QStringLiteral("⚠ 回滚多次仍未见色板首行，从当前位置继续"));
}

void PaintWorker::run_paint(Desktop& desktop) {
    const int total = plan_cell_count(plan);
    if (total == 0) {
        emit failed(QStringLiteral("落格计划为空（可能所有格子都被跳过了）"));
        return;
    }
    PaletteScanner scanner(palette, roi, cfg.swatch_threshold);
    emit log(QStringLiteral("落格计划：%1 格 / %2 种颜色").arg(total).arg(plan.size()));

    for (int i = cfg.start_delay_s; i >= 1; --i) {
        if (stop_requested()) {
            break;
        }
        emit log(QStringLiteral("%1 秒后开始…请确保游戏窗口完整可见、未被遮挡").arg(i));
        desktop.sleep_ms(1000);
    }
    if (stop_requested()) {
        emit finished_partial(total);
        return;
    }

    const std::optional<GridGeometry> grid = locate_grid(desktop.grab(roi), roi);
    if (!grid) {
        emit failed(QStringLiteral("未能在框选区域内找到 24×24 画布，请调整框选范围后重试"));
        return;
    }
    emit log(QStringLiteral("画布定位完成：格子 %1×%2 px")
                 .arg(grid->cell_w, 0, 'f', 1)
                 .arg(grid->cell_h, 0, 'f', 1));

    // Cells painted in a palette colour must not pass for its swatch.
    scanner.set_canvas(grid);
    back_to_top(desktop, scanner);

    std::set<Cell> remaining;
    for (const auto& [idx, cells] : plan) {
        remaining.insert(cells.begin(), cells.end());
    }
    int done = 0;
    std::set<int> seen_all;
    int stale = 0;
    const std::vector<int> bottom_row = palette.bottom_row_indices();
    const Point sp = scroll_point();

    bool ended_early = false;
    for (int round_no = 0; round_no < MAX_ROUNDS; ++round_no) {
        if (remaining.empty() || stop_requested()) {
            ended_early = true;
            break;
        }
        VisibleSwatches visible = scanner.scan(desktop.grab(roi));
        if (visible.size() < 4) {
            desktop.sleep_ms(300);
            visible = scanner.scan(desktop.grab(roi));
        }
        int new_colours = 0;
        for (const auto& entry : visible) {
            new_colours += seen_all.insert(entry.index).second ? 1 : 0;
        }
        emit log(QStringLiteral("第 %1 轮：可见 %2 色，新增 %3，剩余 %4 格")
                     .arg(round_no + 1)
                     .arg(visible.size())
                     .arg(new_colours)
                     .arg(remaining.size()));

        for (const auto& [idx, cells] : plan) {
            if (stop_requested() || remaining.empty()) {
                break;
            }
            const SwatchPoint* swatch = visible.find(idx);
            if (swatch == nullptr) {
                continue;
            }
            std::vector<Cell> pending;
            for (const Cell& cell : cells) {
                if (remaining.count(cell) != 0) {
                    pending.push_back(cell);
                }
            }
            if (pending.empty()) {
                continue;
            }
            desktop.click(swatch->x, swatch->y);
            desktop.sleep_ms(cfg.swatch_click_settle_ms);
            emit log(QStringLiteral("选用「%1」，填充 %2 格")
                         .arg(to_qstring(palette.name(idx)), QString::number(pending.size())));
            for (const Cell& cell : pending) {
                if (stop_requested()) {
                    break;
                }
                const GridPoint p = grid->cell_center(cell.row, cell.col);
                desktop.click(p.x, p.y);
                remaining.erase(cell);
                ++done;
                emit cell_done(cell.row, cell.col, idx);
                emit progress(done, total);
                desktop.sleep_ms(cfg.click_interval_ms);
            }
        }

        if (stop_requested() || remaining.empty()) {
            ended_early = true;
            break;
        }
        bool bottom_seen = false;
        for (int idx : bottom_row) {
            bottom_seen = bottom_seen || visible.contains(idx);
        }
        if (bottom_seen) {
            emit log(QStringLiteral("已识别到色板最后一排颜色，本屏处理完毕即到底"));
            ended_early = true;
            break;
        }
        stale = new_colours > 0 ? 0 : stale + 1;
        if (stale >= STALE_LIMIT) {
            emit log(QStringLiteral("连续多轮滚动无新增颜色，判定已到色板底部"));
            ended_early = true;
            break;
        }
        desktop.scroll_down(cfg.scroll_step + stale * STALE_BONUS, sp.x, sp.y, cfg.scroll_settle_ms,
                            SCROLL_HOVER_MS, cfg.scroll_pulse_ms);
    }
    if (!ended_early) {
        emit log(QStringLiteral("⚠ 已达最大轮数 %1，强制结束").arg(MAX_ROUNDS));
    }

    if (!remaining.empty()) {
        emit finished_partial(static_cast<int>(remaining.size()));
    } else {
        emit finished_all();
    }
}
