#include "ui/run_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/run/pace/run_pace.h"

namespace {

// The gap kept between the bar and the game area, and the screen's edges.
constexpr int MARGIN = 16;

// The bar's top-left corner in `room` (a free strip beside the area), as near `want` as the
// strip allows; absent when the bar does not fit in it.
std::optional<QPoint> place_in(const QRect& room, const QSize& bar, const QPoint& want) {
    if (room.width() < bar.width() || room.height() < bar.height()) {
        return std::nullopt;
    }
    return QPoint(std::clamp(want.x(), room.left(), room.right() + 1 - bar.width()),
                  std::clamp(want.y(), room.top(), room.bottom() + 1 - bar.height()));
}

}  // namespace

std::optional<QPoint> run_bar_spot(const std::vector<QRect>& screens, const QRect& area,
                                   const QSize& bar) {
    const QRect keep_off = area.adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN);
    // The area's own screen first: the one holding most of it.
    std::vector<QRect> order = screens;
    std::stable_sort(order.begin(), order.end(), [&](const QRect& a, const QRect& b) {
        const QRect ia = a.intersected(area);
        const QRect ib = b.intersected(area);
        return std::int64_t(ia.width()) * ia.height() > std::int64_t(ib.width()) * ib.height();
    });
    for (const QRect& screen : order) {
        const QRect usable = screen.adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN);
        if (!usable.isValid()) {
            continue;
        }
        if (!usable.intersects(keep_off)) {
            // A screen the area does not reach: its top right corner.
            if (const auto p =
                    place_in(usable, bar, {usable.right() + 1 - bar.width(), usable.top()})) {
                return p;
            }
            continue;
        }
        const QRect left(usable.left(), usable.top(), keep_off.left() - usable.left(),
                         usable.height());
        const QRect right(keep_off.right() + 1, usable.top(), usable.right() - keep_off.right(),
                          usable.height());
        const QRect above(usable.left(), usable.top(), usable.width(),
                          keep_off.top() - usable.top());
        const QRect below(usable.left(), keep_off.bottom() + 1, usable.width(),
                          usable.bottom() - keep_off.bottom());
        // Level with the top of the game, on the wider side first; then over or under it.
        const QRect& wide = right.width() >= left.width() ? right : left;
        const QRect& narrow = right.width() >= left.width() ? left : right;
        const QRect& tall = below.height() >= above.height() ? below : above;
        const QRect& flat = below.height() >= above.height() ? above : below;
        for (const QRect& side : {wide, narrow}) {
            if (const auto p = place_in(side, bar, {side.left(), area.top()})) {
                return p;
            }
        }
        for (const QRect& side : {tall, flat}) {
            if (const auto p = place_in(side, bar, {area.left(), side.top()})) {
                return p;
            }
        }
    }
    return std::nullopt;
}

std::optional<QPoint> run_bar_spot_inside(const std::vector<QRect>& screens, const QRect& area,
                                          const QSize& bar, const std::vector<QRect>& keep_out) {
    // A narrower gap to the screen's edges than outside: a game filling the screen leaves
    // only thin strips round what it presses.
    constexpr int EDGE = 4;
    std::vector<QRect> grown;
    for (const QRect& k : keep_out) {
        grown.push_back(k.adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN));
    }
    const auto fits = [&](const QRect& room, const QPoint& p) {
        const QRect r(p, bar);
        if (!room.contains(r)) {
            return false;
        }
        return std::none_of(grown.begin(), grown.end(),
                            [&](const QRect& k) { return k.intersects(r); });
    };
    std::vector<QRect> order = screens;
    std::stable_sort(order.begin(), order.end(), [&](const QRect& a, const QRect& b) {
        const QRect ia = a.intersected(area);
        const QRect ib = b.intersected(area);
        return std::int64_t(ia.width()) * ia.height() > std::int64_t(ib.width()) * ib.height();
    });
    for (const QRect& screen : order) {
        const QRect room = screen.adjusted(EDGE, EDGE, -EDGE, -EDGE).intersected(area);
        if (room.width() < bar.width() || room.height() < bar.height()) {
            continue;
        }
        const int l = room.left(), t = room.top();
        const int r = room.right() + 1 - bar.width(), b = room.bottom() + 1 - bar.height();
        const int mx = room.center().x() - bar.width() / 2;
        const int my = room.center().y() - bar.height() / 2;
        std::vector<QPoint> candidates = {{l, b},  {r, b},  {l, t},  {r, t},
                                          {mx, b}, {mx, t}, {l, my}, {r, my}};
        for (const QRect& k : grown) {
            candidates.push_back({k.right() + 1, k.top()});
            candidates.push_back({k.right() + 1, k.bottom() + 1 - bar.height()});
            candidates.push_back({k.left() - bar.width(), k.top()});
            candidates.push_back({k.left() - bar.width(), k.bottom() + 1 - bar.height()});
            candidates.push_back({k.left(), k.bottom() + 1});
            candidates.push_back({k.right() + 1 - bar.width(), k.bottom() + 1});
            candidates.push_back({k.left(), k.top() - bar.height()});
            candidates.push_back({k.right() + 1 - bar.width(), k.top() - bar.height()});
        }
        for (const QPoint& c : candidates) {
            // Slid into the room along its edges where it pokes out.
            const QPoint p(std::clamp(c.x(), l, std::max(l, r)),
                           std::clamp(c.y(), t, std::max(t, b)));
            if (fits(room, p)) {
                return p;
            }
        }
    }
    return std::nullopt;
}

RunBar::RunBar(QWidget* parent)
    // On X11 the window manager leaves it alone: a manager hides a tool window together with its
    // program's minimised main window, and may give it the focus.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Morvane 填充中"));
    setFixedWidth(WIDTH);
    setObjectName(QStringLiteral("run_bar"));
    setStyleSheet(QStringLiteral(
        "#run_bar { background: #fbfbfb; border: 1px solid #888; border-radius: 6px; }"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(4);
    auto* top = new QHBoxLayout();
    lbl_title = new QLabel(QStringLiteral("Morvane 正在填充"), this);
    lbl_title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    top->addWidget(lbl_title, 1);
    btn_stop = new QPushButton(QStringLiteral("停止"), this);
    // A press on the button must not take the keyboard from the game either.
    btn_stop->setFocusPolicy(Qt::NoFocus);
    btn_stop->setMinimumHeight(28);
    btn_stop->setMinimumWidth(72);
    btn_stop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(btn_stop, 0, Qt::AlignRight | Qt::AlignVCenter);
    root->addLayout(top);

    progress = new QProgressBar(this);
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFixedHeight(10);
    root->addWidget(progress);

    // The whole width for the progress and the time left, on one line.
    lbl_progress = new QLabel(QStringLiteral("准备中…"), this);
    lbl_progress->setWordWrap(false);
    lbl_progress->setTextFormat(Qt::PlainText);
    root->addWidget(lbl_progress);

    lbl_hint =
        new QLabel(QStringLiteral("Esc 或把鼠标推到屏幕角落也可停止；鼠标停在这里时不点击"), this);
    lbl_hint->setWordWrap(true);
    lbl_hint->setTextFormat(Qt::PlainText);
    lbl_hint->setStyleSheet(QStringLiteral("font-size: 11px; color: #666;"));
    root->addWidget(lbl_hint);

    connect(btn_stop, &QPushButton::clicked, this, &RunBar::stop_clicked);
    adjustSize();
}

void RunBar::show_progress(int done, int total, std::optional<std::int64_t> left_ms) {
    progress->setRange(0, std::max(total, 1));
    progress->setValue(std::clamp(done, 0, std::max(total, 1)));
    lbl_progress->setText(progress_text(done, total, left_ms));
}

void RunBar::show_countdown(int seconds) {
    lbl_progress->setText(seconds > 0 ? QStringLiteral("%1 秒后开始…").arg(seconds)
                                      : QStringLiteral("准备中…"));
}

void RunBar::set_compact(bool compact) {
    // The title and 停止 share a row; the hint gives way to the tool tip.
    lbl_hint->setVisible(!compact);
    layout()->setContentsMargins(compact ? QMargins(8, 4, 8, 4) : QMargins(10, 8, 10, 8));
    layout()->setSpacing(compact ? 2 : 4);
    setToolTip(compact ? lbl_hint->text() : QString());
    adjustSize();
}

bool RunBar::compact() const {
    return lbl_hint->isHidden();
}

void RunBar::show_stopping() {
    lbl_progress->setText(QStringLiteral("正在停止…（当前点击完成后即停）"));
    btn_stop->setEnabled(false);
}
