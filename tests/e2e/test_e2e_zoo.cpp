// The zoo on the test display: the stand-in game with a personality drawn from each of a fixed
// set of seeds (what it draws under the pointer, a window over it, how a cell takes its colour,
// what a drag paints, clicks it loses), painted whole through morvane-autopilot, and the same
// picture on the plain game just before for the time it may take. Each seed is a test of its
// own; e2e_tests.cmake gives each a private display, so that they can run side by side.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/colour/qt_text.h"
#include "e2e_support.h"
#include "game_personality.h"
#include "test_support.h"
#include "x_session.h"

namespace {

using namespace e2e;

constexpr int PARK_X = 1700;
constexpr int PARK_Y = 1150;
constexpr int GAME_X = 40;
constexpr int GAME_Y = 40;
// A personality's run may take this much longer than the plain game's, besides the time its
// cover shows.
constexpr double TIME_RATIO = 1.4;

// The fixed seeds of the zoo tier, or those of MORVANE_ZOO_SEEDS (comma-separated), as
// bench/zoo.sh gives them.
std::vector<std::uint32_t> zoo_seeds() {
    std::vector<std::uint32_t> seeds;
    const char* given = std::getenv("MORVANE_ZOO_SEEDS");
    std::stringstream in(given != nullptr && *given != '\0' ? given : MORVANE_ZOO_SEEDS);
    for (std::string s; std::getline(in, s, ',');) {
        seeds.push_back(static_cast<std::uint32_t>(std::stoul(s)));
    }
    return seeds;
}

// Every cell painted, in runs of four cells of one colour (something for a drag to paint),
// with colours from the top of the list to its bottom.
Picture zoo_picture() {
    const std::vector<int> colours = colours_down_the_list(1, 4);
    Picture p{};
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            p[std::size_t(r * 24 + c)] = colours[std::size_t(r * 5 + c / 4) % colours.size()];
        }
    }
    return p;
}

struct Outcome {
    int code = -1;
    double seconds = -1;  // as the run's result line says
    int right = 0;        // cells in their planned colour
    int cover_presses = 0;
    int toast_presses = 0;
    int stray_presses = 0;
    QString log;
};

class E2eZoo : public ::testing::TestWithParam<std::uint32_t> {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X display";
        }
        ASSERT_TRUE(x.ok());
        x.move(PARK_X, PARK_Y);
    }

    Outcome paint(const char* name, const QStringList& game_args) {
        const auto sub = dir.path() / name;
        std::filesystem::create_directories(sub);
        const auto pic = sub / "picture.png";
        write_picture(pic, zoo_picture());
        const std::vector<int> expected = converted(pic);
        const auto plan = sub / "plan.json";
        write_plan(plan, expected);
        const auto cfg = sub / "config.json";
        write_file(cfg, SHORT_WAITS);

        Outcome o;
        DemoGame game(sub, GAME_X, GAME_Y, game_args + QStringList{"--plan", to_qstring(plan)});
        const auto window = game.wait_shown();
        if (!window) {
            ADD_FAILURE() << name << ": the game did not show\n" << game.output().toStdString();
            return o;
        }
        AutopilotRun run({"--picture", to_qstring(pic), "--roi", roi_arg(*window), "--config",
                          to_qstring(cfg), "--verify", to_qstring(game.state_path())});
        o.code = run.wait();
        o.log = run.out();
        x.move(PARK_X, PARK_Y);
        const auto s = game.settled();
        if (!s) {
            ADD_FAILURE() << name << ": no state from the game";
            return o;
        }
        const auto took = QRegularExpression(QString::fromUtf8("用时 ([0-9.]+) 秒")).match(o.log);
        o.seconds = took.hasMatch() ? took.captured(1).toDouble() : -1;
        const int white = shipped_palette().whitest_index();
        for (std::size_t i = 0; i < 576; ++i) {
            const int want = expected[i] == white ? GameState::UNPAINTED : expected[i];
            o.right += s->canvas[i] == want;
        }
        o.cover_presses = s->cover_presses;
        o.toast_presses = s->toast_presses;
        o.stray_presses = s->stray_presses;
        return o;
    }

    TempDir dir;
    XSession x;
};

TEST_P(E2eZoo, PaintsEveryCellPressingNoCoverWithinItsPlainGamesTime) {
    const Personality p = make_personality(GetParam());
    std::printf("游戏性格 %u：%s\n", unsigned(p.seed), p.options.c_str());
    RecordProperty("styles", p.options);

    const Outcome plain = paint("plain", {});
    ASSERT_EQ(plain.right, 576) << plain.log.toStdString();
    ASSERT_GT(plain.seconds, 0);
    const Outcome zoo = paint("zoo", {"--personality", QString::number(p.seed)});
    const double cover_s = p.layout.cover_ms / 1000.0;
    std::printf(
        "zoo seed %u: %.1f s against the plain game's %.1f s (%.2f x), cells %d/576, "
        "presses into the cover %d, stray presses %d\n",
        unsigned(p.seed), zoo.seconds, plain.seconds, zoo.seconds / plain.seconds, zoo.right,
        zoo.cover_presses, zoo.stray_presses);
    std::fflush(stdout);

    EXPECT_EQ(zoo.right, 576);
    EXPECT_EQ(zoo.code, 0);
    EXPECT_LE(zoo.cover_presses, 1);
    EXPECT_EQ(zoo.toast_presses, 0);
    EXPECT_EQ(zoo.stray_presses, 0);
    EXPECT_GT(zoo.seconds, 0);
    EXPECT_LE(zoo.seconds, TIME_RATIO * plain.seconds + cover_s)
        << "plain " << plain.seconds << " s, cover " << cover_s << " s";
    if (HasFailure()) {
        std::printf("the run on seed %u, exit status %d:\n%s\n", unsigned(p.seed), zoo.code,
                    zoo.log.toUtf8().constData());
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, E2eZoo, ::testing::ValuesIn(zoo_seeds()),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return "seed_" + std::to_string(info.param);
                         });

}  // namespace
