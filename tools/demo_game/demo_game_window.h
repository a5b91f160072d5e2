#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "event_clock.h"
#include "game_model.h"
#include "game_state_file.h"

// The stand-in game on screen: shows a GameModel at the window's own pixels and hands it every
// pointer motion (tracked with the button up too), left press and release and every wheel
// event with the time the event happened. A frame timer of about 60 per second redraws
// whenever the picture differs from the one shown (the list's scroll animation, a colour
// becoming selected, a painted cell or one fading in, what the game draws under the pointer,
// a covering window or toast shown or gone). When the model's window moves, the window moves
// on screen by as much. With a state file it rewrites that file after every change and on
// request.
class DemoGameWindow : public QWidget {
    Q_OBJECT

  public:
    DemoGameWindow(GameModel model, std::optional<std::filesystem::path> state_path,
                   QWidget* parent = nullptr);

    const GameModel& model() const { return model_; }
    GameState state() const;
    // Writes the state file now if its text changed; false when the write failed.
    bool write_state();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    struct Frame {
        int scroll_px = 0;
        int selected = -1;
        std::uint64_t version = 0;
        bool covered = false;
        bool toast = false;
        std::int64_t fade_t = -1;  // the time while a cell fades in, so that each tick redraws
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    std::int64_t local_ms() const { return since_start_.elapsed(); }
    std::int64_t event_time(std::uint64_t stamp);
    // What a motion may change: counted here so that a motion that changes nothing costs no
    // redraw or state write.
    std::tuple<int, int, int, std::pair<int, int>> motion_effects() const;
    Frame frame_at(std::int64_t t) const;
    void on_tick();
    void changed();
    void follow_model_move();

    GameModel model_;
    std::optional<std::filesystem::path> state_path_;
    QElapsedTimer since_start_;
    EventClock clock_;
    QTimer ticker_;
    std::optional<Frame> shown_;
    std::uint64_t version_ = 0;
    bool painted_once_ = false;
    bool moved_ = false;
    bool state_dirty_ = true;
    bool write_error_reported_ = false;
    std::vector<std::int64_t> click_times_;
    std::string written_;
};
