// morvane-autopilot: its command line, where it puts the main window, how it checks a painting,
// and the runs it refuses (as a real process, kept off any display).
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "autopilot.h"
#include "autopilot_options.h"
#include "core/colour/qt_text.h"
#include "test_support.h"

namespace {

TEST(AutopilotArgs, ParsesEveryOptionInBothForms) {
    // The values mix the two forms, and the area's negative x must survive the one with the equals
    // sign.
    const AutopilotOptions o = parse_autopilot_args(
        {"--picture", "a.png", "--roi=-1900,40,1280,800", "--config", "c.json", "--no-skip-white",
         "--detect", "--timeout=90.5", "--verify", "s.json", "--screenshot=shot.png"});
    EXPECT_EQ(o.picture, std::filesystem::path("a.png"));
    EXPECT_EQ(o.roi, (Region{-1900, 40, 1280, 800}));
    EXPECT_EQ(o.config, std::filesystem::path("c.json"));
    EXPECT_FALSE(o.skip_white);
    EXPECT_TRUE(o.detect);
    EXPECT_EQ(o.timeout_s, 90.5);
    EXPECT_EQ(o.verify_state, std::filesystem::path("s.json"));
    EXPECT_EQ(o.screenshot, std::filesystem::path("shot.png"));

    // Only the two required options are given, so the checks below read the defaults. The 21 by 21
    // area is accepted here and one 20 wide is refused in the next test, which fixes the limit
    // between them.
    const AutopilotOptions d = parse_autopilot_args({"--roi", "0,0,21,21", "--picture", "b.png"});
    EXPECT_TRUE(d.skip_white);
    EXPECT_FALSE(d.detect);
    EXPECT_FALSE(d.config);
    EXPECT_FALSE(d.verify_state);
    EXPECT_EQ(d.timeout_s, 600);
    // Help must parse without the picture and the area that a run requires.
    EXPECT_TRUE(parse_autopilot_args({"--help"}).help);
}

TEST(AutopilotArgs, RefusesBadInputWithAMessageNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        const char* message_part;
    };
    // Some cases differ only in how a value is absent: an option followed by another option lacks
    // its value, while an equals sign with nothing after it gives an empty one, and each has its
    // own message. "inf" is there because a number parser may accept it, yet it is no usable time
    // limit.
    const Case cases[] = {
        {{}, "缺少 --picture"},
        {{"--picture", "a.png"}, "缺少 --roi"},
        {{"--picture", "a.png", "--roi", "1,2,3"}, "应写成 X,Y,宽,高 四个整数"},
        {{"--picture", "a.png", "--roi", "1,2,3,x"}, "--roi 里的“x”不是整数"},
        {{"--picture", "a.png", "--roi", "0,0,20,300"}, "20×300 太小"},
        {{"--picture", "a.png", "--roi", "0,0,300,300", "--timeout", "0"}, "--timeout 的值“0”无效"},
        {{"--picture", "a.png", "--roi", "0,0,300,300", "--timeout", "inf"},
         "--timeout 的值“inf”无效"},
        {{"--picture", "--roi", "0,0,300,300"}, "--picture 缺少取值"},
        {{"--picture", "a.png", "--roi"}, "--roi 缺少取值"},
        {{"--picture="}, "--picture 需要一个文件名"},
        {{"--fast"}, "未知选项 --fast"},
        {{"a.png"}, "多余的参数“a.png”"},
        {{"--picture", "a.png", "--roi", "0,0,300,300", "--detect", "--detect"},
         "--detect 只能给出一次"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message_part);
        try {
            parse_autopilot_args(c.args);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const AutopilotArgsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

TEST(AutopilotWindow, GoesBesideTheAreaWhereverThereIsRoom) {
    struct Case {
        const char* name;
        QRect desktop;
        QRect area;
        std::optional<QPoint> expected;
    };
    // The expected spots follow from this size and a gap of 16. To the right, x is 40 + 1280 + 16
    // = 1336; to the left, 1800 - 16 - 1036 = 748; below, y is 1000 + 16 = 1016; above, 900 - 16 -
    // 708 = 176. In the case kept on the desktop's height, y = 600 would run off the bottom, so it
    // is pulled up to 1000 - 708 = 292.
    const QSize size(1036, 708);
    const Case cases[] = {
        {"right", {0, 0, 3840, 1200}, {40, 40, 1280, 800}, QPoint(1336, 40)},
        {"left, no room right", {0, 0, 3840, 1200}, {1800, 60, 1920, 1080}, QPoint(748, 60)},
        {"below", {0, 0, 1920, 2160}, {0, 0, 1900, 1000}, QPoint(0, 1016)},
        {"above", {0, 0, 1600, 1600}, {0, 900, 1500, 700}, QPoint(0, 176)},
        {"right, kept on the desktop's height",
         {0, 0, 3000, 1000},
         {0, 600, 900, 400},
         QPoint(916, 292)},
        {"left monitor, negative x",
         {-1920, 0, 3840, 1080},
         {-1900, 20, 1280, 800},
         QPoint(-604, 20)},
        {"nowhere", {0, 0, 1920, 1080}, {10, 10, 1900, 1060}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = spot_beside(c.desktop, c.area, size);
        EXPECT_EQ(p, c.expected);
        if (p) {
            // Holds for any spot whatever the expected numbers say: the whole window is on the
            // desktop and covers none of the area.
            EXPECT_TRUE(c.desktop.contains(QRect(*p, size)));
            EXPECT_FALSE(QRect(*p, size).intersects(c.area));
        }
    }
}

TEST(AutopilotCheck, CountsRightWrongMissingAndUnplannedCells) {
    // Colour index first, then its cells as row and column: three cells of colour 9 and one of
    // colour 57, four in all.
    const PaintPlan plan{{9, {{0, 0}, {0, 1}, {3, 4}}}, {57, {{5, 5}}}};
    GameState s;
    s.canvas[0] = 9;           // right
    s.canvas[1] = 10;          // wrong colour
    // The canvas is stored row by row, 24 cells to a row, so row 3, column 4 is entry 76.
    s.canvas[3 * 24 + 4] = 9;  // right
    s.canvas[7 * 24 + 7] = 3;  // not in the plan; (5, 5) stays unpainted
    s.missed_clicks = 2;
    const PaintCheck c = check_painting(plan, s);
    EXPECT_EQ(c.planned, 4);
    EXPECT_EQ(c.right, 2);
    EXPECT_EQ(c.wrong_colour, 1);
    EXPECT_EQ(c.unplanned, 1);
    EXPECT_EQ(c.missed_clicks, 2);
    EXPECT_FALSE(c.perfect());
    // The cell not painted is what remains of the plan: 4 planned, less 2 right and 1 of the wrong
    // colour, leaves 1. The time is shown to one decimal, 12.34 as 12.3.
    EXPECT_EQ(check_summary(c, 12.34),
              QString::fromUtf8("结果：计划 4 格，游戏画布上画对 2 格，用时 12.3 秒，1 格没画上，"
                                "1 格颜色不对，1 格不在计划内却被涂了，点空 2 次"));

    // Puts right each of the four faults in turn; the summary then leaves out every count that is
    // zero.
    s.canvas[1] = 9;
    s.canvas[5 * 24 + 5] = 57;
    s.canvas[7 * 24 + 7] = GameState::UNPAINTED;
    s.missed_clicks = 0;
    const PaintCheck ok = check_painting(plan, s);
    EXPECT_TRUE(ok.perfect());
    EXPECT_EQ(check_summary(ok, 40),
              QString::fromUtf8("结果：计划 4 格，游戏画布上画对 4 格，用时 40.0 秒"));
}

// ---- the program refusing, off any display ----

struct Ran {
    // -1 when the program did not start or did not finish within a minute; the texts are then
    // empty, and no test here expects that code.
    int code;
    QString out;
    QString err;
};

Ran run_autopilot(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without both display variables, and with the offscreen platform, the program cannot reach
    // the desktop of the machine running the tests. The test of a failing run depends on this.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MORVANE_AUTOPILOT_PATH), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, {}};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Each test gets a fresh folder holding the picture but no settings file, so a settings file found
// afterwards was written by the test or by the program. `dir` must stay declared before the two
// paths, whose initialisers use it.
class AutopilotProgram : public ::testing::Test {
  protected:
    TempDir dir;
    std::filesystem::path config = dir.path() / "config.json";
    std::filesystem::path picture = dir.path() / "picture.png";

    void SetUp() override {
        // One red cell on white.
        QImage image(24, 24, QImage::Format_RGB888);
        image.fill(Qt::white);
        // setPixel takes x first, so this is column 3, row 4.
        image.setPixel(3, 4, qRgb(242, 86, 78));
        // PNG keeps colours exactly. If saving fails, the test body is not run.
        ASSERT_TRUE(image.save(to_qstring(picture), "PNG"));
    }
    QStringList args(const QString& roi = QStringLiteral("10,10,300,300")) const {
        return {QStringLiteral("--picture"), to_qstring(picture), QStringLiteral("--roi"), roi,
                QStringLiteral("--config"),  to_qstring(config)};
    }
};

TEST_F(AutopilotProgram, HelpPrintsTheUsage) {
    const Ran r = run_autopilot({QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("用法：morvane-autopilot --picture 图片")));
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("3  拒绝运行")));

    const Ran v = run_autopilot({QStringLiteral("--version")});
    EXPECT_EQ(v.code, 0);
    EXPECT_TRUE(v.out.startsWith(QStringLiteral("morvane-autopilot "))) << v.out.toStdString();
}

TEST_F(AutopilotProgram, BadArgumentsAreRefusedWithAHint) {
    const Ran r = run_autopilot({QStringLiteral("--roi"), QStringLiteral("1,2")});
    // Exit code 3 stands for a refusal before any painting; a run that started and failed gives 2,
    // as the last test checks.
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("✗ 拒绝运行：--roi 的值“1,2”无效")));
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("morvane-autopilot --help")));
}

TEST_F(AutopilotProgram, SettingsFileItCannotReadIsLeftAloneAndTheRunRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message_part;
    };
    // The text after the byte-order mark is a valid object, so the mark alone is the reason for
    // that refusal.
    const Case cases[] = {
        {"not JSON", "{\"roi\": {\"x\": 1,", "不是有效的 JSON 对象"},
        {"a list", "[1, 2]", "不是有效的 JSON 对象"},
        {"byte-order mark", "\xEF\xBB\xBF{\"scroll_step\": 30}", "开头有 BOM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(config, c.bytes);
        const Ran r = run_autopilot(args());
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message_part))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8("请先修正或删除它")));
        // Compared byte for byte: the program must not replace a file it could not read with
        // defaults.
        EXPECT_EQ(read_file(config), c.bytes);
    }
}

TEST_F(AutopilotProgram, PictureThatCannotBeImportedIsRefusedBeforeTheAreaIsSaved) {
    // A valid file whose area differs from the one on the command line, so saving the new area too
    // early would change it.
    const std::string before = R"({"roi": {"x": 5, "y": 6, "w": 200, "h": 100}})";
    write_file(config, before);
    // SetUp made the picture; the path is still passed, now naming no file.
    std::filesystem::remove(picture);
    const Ran r = run_autopilot(args());
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("✗ 拒绝运行：图片无法导入：")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("✗ 导入失败："))) << r.out.toStdString();
    EXPECT_EQ(read_file(config), before);
}

TEST_F(AutopilotProgram, AreaOffTheScreenIsRefused) {
    // The offscreen platform's one screen is 800 x 600.
    const Ran r = run_autopilot(args(QStringLiteral("700,500,300,300")));
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("游戏区域 300×300 @ (700, 500) 不全在屏幕")))
        << r.err.toStdString();
    // SetUp writes no settings, so the file's absence shows that the refused area was not saved.
    EXPECT_FALSE(std::filesystem::exists(config));
}

TEST_F(AutopilotProgram, RunThatCannotReachTheDesktopFailsAfterSavingTheArea) {
    // The default area ends at 310 both ways, inside the offscreen screen, so the run passes the
    // check that refuses the area above and fails only later.
    const Ran r = run_autopilot(args());
    EXPECT_EQ(r.code, 2) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("游戏区域已保存：300×300 @ (10, 10)")));
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("\n✗ 失败：")));
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("【填充失败】")));
    // Trimmed because the output may end in a line break; the time taken must be the last thing
    // printed.
    EXPECT_TRUE(r.out.trimmed().endsWith(QString::fromUtf8(" 秒")));
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("结果：失败，用时")));
    // Reads the area back from the file, since the message alone does not prove it was stored.
    EXPECT_EQ(AppConfig::load(config).roi, (Region{10, 10, 300, 300}));
}

}  // namespace
