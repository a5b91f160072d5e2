/*
 * Drives a MainWindow through the ways a picture can reach it (drop, paste, recent list,
 * shortcuts, direct import) and checks what the user would then see. The fixture writes a
 * five-colour palette, opens the window with its dialogs replaced by recording lambdas, and paints
 * test pictures so plain that one cell's palette index tells which picture is loaded. Tests act
 * through events, key clicks or w->design->import_file, then read back the cells, log, caption and
 * recent list. The config file in the temporary folder carries settings from one window to the
 * next. Two tests need no main window, for the stored list and the file dialog's texts, and the
 * last one watches the controls during a run.
 */
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>
#include <QUrl>

#include "config.h"
#include "core/colour/qt_text.h"
#include "ui/caption_label.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/qt_translation.h"
#include "window_on_sim.h"

// Texts readable in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// White, black, red, green, blue: far enough apart that exact colours match at 0.
const char* PALETTE = R"({"grid_columns": 4, "colors": [
    {"rgb": [255, 255, 255], "name": "白"}, {"rgb": [0, 0, 0], "name": "黑"},
    {"rgb": [220, 40, 40], "name": "红"}, {"rgb": [40, 160, 60], "name": "绿"},
    {"rgb": [40, 70, 200], "name": "蓝"}]})";
// Positions in PALETTE's "colors" list, so the two must be kept in step: the first entry, 白, is 0
// and 绿 is 3. Blue, at 4, has no constant.
constexpr int WHITE = 0, BLACK = 1, RED = 2, GREEN = 3;

// Blank lines are dropped, so back() on the result is the last line with text. The list is empty
// for an empty log, and back() needs at least one entry.
QStringList log_lines(const MainWindow& w) {
    return w.log_view->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The stored std::string paths are read as UTF-8, which lets them be compared directly with
// native_path() texts, Chinese names included.
QStringList recent(const MainWindow& w) {
    QStringList out;
    for (const std::string& p : w.cfg.recent_files) {
        out << QString::fromStdString(p);
    }
    return out;
}

// Counters and recorded texts belong to the fixture, not to the window, so they keep adding up
// when a test calls open_window() again. The lambdas capture the fixture, which therefore has to
// outlive each window.
class WindowImportTest : public ::testing::Test {
  protected:
    // Declared first because the two paths below are built from it. Members are destroyed in
    // reverse order, so the window goes before the folder that holds its settings.
    TempDir dir;
    std::filesystem::path config = dir.path() / "config.json";
    std::filesystem::path palette = dir.path() / "known_palette.json";
    std::unique_ptr<MainWindow> w;
    int open_dialogs = 0;
    int save_dialogs = 0;
    // Answer of the replaced save dialog; a test sets it before pressing Ctrl+S.
    QString save_answer;
    // Each entry here and in questions is "title|message", so one string comparison checks both
    // parts.
    QStringList warnings;
    QStringList questions;

    // The palette must be on disk before the window is constructed with its path. The clipboard is
    // shared by the whole process, so it is cleared to keep one test's content out of the next.
    void SetUp() override {
        write_file(palette, PALETTE);
        open_window();
        QGuiApplication::clipboard()->clear();
    }

    void open_window() {
        // On a second call the new window is constructed before the assignment destroys the old
        // one. It can therefore find only those settings that the old window had already written
        // to config while it was open.
        w = std::make_unique<MainWindow>(config, palette);
        // A null string is what QFileDialog gives for a cancelled dialog, so tests count how often
        // the dialog was asked for without importing anything through it.
        w->get_open_file_name = [this](QWidget*, const QString&, const QString&, const QString&) {
            ++open_dialogs;
            return QString();
        };
        w->get_save_file_name = [this](QWidget*, const QString&, const QString&, const QString&) {
            ++save_dialogs;
            return save_answer;
        };
        w->warn = [this](QWidget*, const QString& t, const QString& m) { warnings << t + "|" + m; };
        // Says yes each time, so the action asked about goes ahead and a test can tell from
        // questions whether it was asked at all.
        w->confirm = [this](QWidget*, const QString& t, const QString& m) {
            questions << t + "|" + m;
            return true;
        };
        w->show();
        w->activateWindow();
        // Window shortcuts fire only in the active window, so the key clicks in the tests depend
        // on this wait. A failed ASSERT returns from this function only, not from a test that
        // called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    // 48 x 48 pixels: the top half `top`, the bottom half `bottom`.
    QString picture(const QString& name, QColor top, QColor bottom = QColor(),
                    const std::filesystem::path& where = {}) {
        // A format with alpha, so a bottom colour of alpha 0 survives the saving. Opaque pictures
        // are stored with an alpha channel too, which the transparency test relies on.
        QImage img(48, 48, QImage::Format_ARGB32);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                // An invalid bottom, the default, gives one colour throughout; otherwise rows 0 to
                // 23 take top and rows 24 to 47 take bottom.
                img.setPixelColor(x, y, y < 24 || !bottom.isValid() ? top : bottom);
            }
        }
        const QString path = to_qstring((where.empty() ? dir.path() : where) / to_path(name));
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(img.save(path));
        return path;
    }

    // Reads through the optional match, so a picture must have been imported first; tests assert
    // has_value() or a successful import before calling it.
    int index(int r, int c) const { return int(w->design->match->index_at(r, c)); }

    // A drag of `data` over the preview and, when it is taken, its drop; the drop's import
    // runs once the event loop turns.
    bool drop_on_preview(QMimeData& data) {
        const QPoint at = w->canvas->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->canvas, &enter);
        // Qt sends no drop to a widget that refused the drag, but sendEvent would deliver one
        // regardless. Stopping here keeps the sequence true to a real drag.
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->canvas, &drop);
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }

    // Returned as an owner because the uses differ: a drop only borrows the data for the length of
    // the call, while the clipboard takes it over through release().
    static std::unique_ptr<QMimeData> files(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths) {
            urls << QUrl::fromLocalFile(p);
        }
        data->setUrls(urls);
        return data;
    }
};

// All drops go to the same window, and each successful one brings another colour (red, green,
// black), so a cell left from the drop before would fail the check.
TEST_F(WindowImportTest, DropOfAPictureOrAFolderImportsIt) {
    const QString red = picture(QStringLiteral("红.png"), QColor(220, 40, 40));
    EXPECT_TRUE(drop_on_preview(*files({red})));
    ASSERT_TRUE(w->design->match.has_value());
    EXPECT_EQ(index(0, 0), RED);
    EXPECT_TRUE(log_lines(*w).contains(QString::fromUtf8("已加载图片：") + native_path(red)));

    // A folder gives its first picture as a file manager lists it: 2 before 10, text skipped.
    const auto folder = dir.path() / "图集";
    std::filesystem::create_directory(folder);
    // This name sorts ahead of both pictures, and in plain character order p10.png would come
    // ahead of p2.png. A green cell thus proves both the filter by type and the order by number.
    write_file(folder / "1 notes.txt", "not a picture");
    const QString second = picture(QStringLiteral("p2.png"), QColor(40, 160, 60), {}, folder);
    picture(QStringLiteral("p10.png"), QColor(0, 0, 0), {}, folder);
    EXPECT_TRUE(drop_on_preview(*files({to_qstring(folder)})));
    EXPECT_EQ(index(0, 0), GREEN);
    EXPECT_TRUE(log_lines(*w).contains(QString::fromUtf8("已加载图片：") + native_path(second)));
    EXPECT_TRUE(log_lines(*w).contains(
        QString::fromUtf8("导入文件夹「%1」里的第一张图片").arg(native_path(to_qstring(folder)))));

    // Several pictures: the first is taken, and the log says the rest were not.
    const QString black = picture(QStringLiteral("黑.png"), QColor(0, 0, 0));
    EXPECT_TRUE(drop_on_preview(*files({black, red})));
    EXPECT_EQ(index(0, 0), BLACK);
    EXPECT_TRUE(
        log_lines(*w).contains(QString::fromUtf8("⚠ 一次只导入一张图片：另外 1 个没有导入")));

    // A folder without pictures and a file that is no picture change nothing and say why.
    const auto empty = dir.path() / "空";
    std::filesystem::create_directory(empty);
    write_file(empty / "a.txt", "text");
    const auto before = w->design->match->indices;
    // An accepted drop is not yet an import: this one and the next return true, and the refusal
    // shows as the last log line.
    EXPECT_TRUE(drop_on_preview(*files({to_qstring(empty)})));
    EXPECT_TRUE(log_lines(*w).back().startsWith(
        QString::fromUtf8("⚠ 文件夹「%1」里没有可导入的图片").arg(native_path(to_qstring(empty)))));
    EXPECT_TRUE(drop_on_preview(*files({to_qstring(empty / "a.txt")})));
    EXPECT_TRUE(log_lines(*w).back().startsWith(QString::fromUtf8("⚠ 「a.txt」不是可导入的图片")));
    EXPECT_EQ(w->design->match->indices, before);
    // A drag of plain text is not taken at all.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(drop_on_preview(text));
    // The refused drops above spoke through the log alone; no message box was raised for them.
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(WindowImportTest, CtrlVPastesPictureDataOrACopiedFile) {
    // 96 pixels a side, unlike the 48 of picture(), so the size in the log line can only come from
    // the clipboard image.
    QImage data(96, 96, QImage::Format_RGB32);
    data.fill(QColor(40, 160, 60));
    QGuiApplication::clipboard()->setImage(data);
    QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(w->design->match.has_value());
    EXPECT_EQ(index(5, 5), GREEN);
    EXPECT_TRUE(w->lbl_info->text().startsWith(QString::fromUtf8("剪贴板里的图片 → 1 种颜色")))
        << w->lbl_info->text().toStdString();
    EXPECT_TRUE(log_lines(*w).contains(QString::fromUtf8("已导入剪贴板里的图片：96×96 像素")));
    EXPECT_TRUE(recent(*w).isEmpty()) << "data without a file is no recent file";

    // A file copied in a file manager comes as its URL.
    const QString red = picture(QStringLiteral("red.png"), QColor(220, 40, 40));
    // setMimeData takes ownership, hence release(); keeping the unique_ptr would delete the data
    // twice.
    QGuiApplication::clipboard()->setMimeData(files({red}).release());
    // Sent to the canvas this time, where the paste above went to the window itself: the shortcut
    // has to work from both.
    QTest::keyClick(w->canvas, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(index(5, 5), RED);
    EXPECT_EQ(recent(*w), QStringList{native_path(red)});
    // "Copy as path" gives the path as quoted text; the read-only log takes no paste of its own.
    const QString black = picture(QStringLiteral("black.png"), QColor(0, 0, 0));
    QGuiApplication::clipboard()->setText(QLatin1Char('"') + native_path(black) + QLatin1Char('"'));
    w->log_view->setFocus();
    QTest::keyClick(w->log_view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(index(5, 5), BLACK);

    // Anything else: a warning line, the design as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("就是一段文字"));
    QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(log_lines(*w).back(), QString::fromUtf8("⚠ 剪贴板里没有图片，也没有复制的图片文件"));
    EXPECT_EQ(index(5, 5), BLACK);
}

TEST_F(WindowImportTest, RecentFilesKeepTheLastTenAndComeBackAtStart) {
    QStringList paths;
    // Two more files than the list holds, so p0.png and p1.png must have dropped off by the end.
    for (int i = 0; i < 12; ++i) {
        paths << picture(QStringLiteral("p%1.png").arg(i),
                         i % 2 ? QColor(0, 0, 0) : QColor(220, 40, 40));
        ASSERT_TRUE(w->design->import_file(paths.back()));
    }
    QStringList newest_first;
    for (int i = 11; i >= 2; --i) {
        newest_first << native_path(paths[i]);
    }
    EXPECT_EQ(recent(*w), newest_first);
    // Opened again, a file moves to the top rather than being listed twice; a saved design
    // joins the list as well.
    ASSERT_TRUE(w->design->import_file(paths[5]));
    // Expected order is now p5, p11, p10, p9, p8, p7, p6, p4, p3, p2: still ten entries, with p5
    // moved and not repeated.
    newest_first.removeAll(native_path(paths[5]));
    newest_first.prepend(native_path(paths[5]));
    EXPECT_EQ(recent(*w), newest_first);
    save_answer = to_qstring(dir.path() / "我的图案.png");
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(save_dialogs, 1);
    newest_first.prepend(native_path(save_answer));
    // The saved file made eleven entries, so the oldest, p2.png, goes.
    newest_first.removeLast();
    EXPECT_EQ(recent(*w), newest_first);

    // The menu lists them, numbered, the whole path as tooltip; a new window reads them back.
    const auto entries = w->menu_recent->actions();
    ASSERT_EQ(entries.size(), 12);  // ten files, a separator, 清除列表
    EXPECT_TRUE(entries[0]->text().startsWith(QStringLiteral("&1 ")));
    // The & marks the key that picks the entry. The tenth uses its 0, since 1 already belongs to
    // the first.
    EXPECT_TRUE(entries[9]->text().startsWith(QStringLiteral("1&0 ")));
    EXPECT_EQ(entries[0]->toolTip(), native_path(save_answer));
    EXPECT_EQ(entries[11]->text(), QString::fromUtf8("清除列表"));
    EXPECT_NE(read_file(config).find("\"recent_files\": ["), std::string::npos);
    open_window();
    EXPECT_EQ(recent(*w), newest_first);
    // Entry 3 is p10.png, after the saved design, p5 and p11. Choosing one that is not on top
    // shows that opening from the menu moves it there as well.
    w->menu_recent->actions()[3]->trigger();
    EXPECT_TRUE(log_lines(*w).contains(QString::fromUtf8("已加载图片：") + newest_first[3]));
    EXPECT_EQ(recent(*w).front(), newest_first[3]);

    w->menu_recent->actions().back()->trigger();  // 清除列表
    EXPECT_TRUE(recent(*w).isEmpty());
    // Clearing removes the key from the file altogether instead of leaving an empty list under it.
    EXPECT_EQ(read_file(config).find("recent_files"), std::string::npos);
    // An empty list still leaves one entry in the menu, disabled so that it cannot be chosen.
    ASSERT_EQ(w->menu_recent->actions().size(), 1);
    EXPECT_FALSE(w->menu_recent->actions()[0]->isEnabled());
}

TEST_F(WindowImportTest, VanishedRecentFileLeavesTheListWithAMessage) {
    const QString kept = picture(QStringLiteral("kept.png"), QColor(220, 40, 40));
    const QString gone = picture(QStringLiteral("gone.png"), QColor(0, 0, 0));
    ASSERT_TRUE(w->design->import_file(kept));
    ASSERT_TRUE(w->design->import_file(gone));
    std::filesystem::remove(to_path(gone));
    open_window();
    // Both are still listed although one file is gone: starting does not check the paths, only
    // choosing an entry does.
    ASSERT_EQ(recent(*w).size(), 2);
    // Entry 0 is gone.png, the later of the two imports.
    w->menu_recent->actions()[0]->trigger();
    EXPECT_EQ(recent(*w), QStringList{native_path(kept)});
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(
        warnings[0].startsWith(QString::fromUtf8("文件不存在|找不到 ") + native_path(gone)));
    EXPECT_TRUE(warnings[0].contains(QString::fromUtf8("已从「最近打开」中移除")));
    EXPECT_EQ(
        log_lines(*w).back(),
        QString::fromUtf8("⚠ 最近打开的文件已不存在：%1，已从列表中移除").arg(native_path(gone)));
    EXPECT_FALSE(w->design->match.has_value());
    // Saved at once: the next start no longer lists it.
    open_window();
    EXPECT_EQ(recent(*w), QStringList{native_path(kept)});
}

// Checks AppConfig alone, without a window. None of the named files exist, so loading has to keep
// paths as texts and not test them against the disk.
TEST(RecentFilesSetting, ReadAsStoredTextsEachOnceAtMostTen) {
    TempDir dir;
    const auto path = dir.path() / "config.json";
    struct Case {
        const char* json;
        std::vector<std::string> expected;
    };
    std::string twelve = R"({"recent_files": [)";
    std::vector<std::string> first_ten;
    for (int i = 0; i < 12; ++i) {
        // Builds "0.png","1.png" and so on up to "11.png", with a comma before each entry but the
        // first.
        twelve += (i ? ",\"" : "\"") + std::to_string(i) + ".png\"";
        // The list is stored newest first, so cutting it after ten entries loses the oldest.
        if (i < 10) {
            first_ten.push_back(std::to_string(i) + ".png");
        }
    }
    twelve += "]}";
    // In order: no key, a text where a list belongs, a list with a number, an empty text, a null
    // and a repeat among good entries, and a list too long. Only the unusable entries are dropped,
    // not the whole list. The last case points into twelve, which must stay unchanged while the
    // loop runs.
    const Case cases[] = {
        {R"({})", {}},
        {R"({"recent_files": "a.png"})", {}},
        {R"({"recent_files": ["a.png", 3, "", null, "b.png", "a.png"]})", {"a.png", "b.png"}},
        {twelve.c_str(), first_ten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        write_file(path, c.json);
        EXPECT_EQ(AppConfig::load(path).recent_files, c.expected);
    }
    AppConfig cfg;
    // Backslashes and Chinese characters have to survive the JSON escaping on the way out and
    // back.
    cfg.recent_files = {"C:\\图\\一.png", "b.png"};
    cfg.save(path);
    EXPECT_EQ(AppConfig::load(path).recent_files, cfg.recent_files);
}

TEST_F(WindowImportTest, TransparentPartsAreToldWithTheOptionThatMakesThemWhite) {
    const QString clear =
        picture(QStringLiteral("clear.png"), QColor(220, 40, 40), QColor(0, 0, 0, 0));
    const QString note = QString::fromUtf8("勾选「透明处当作白色」可让透明处变白");
    ASSERT_TRUE(w->design->import_file(clear));
    EXPECT_TRUE(w->design->source_has_transparency());
    // The clear half is black with alpha 0, and with the option off it ends up as black cells. Row
    // 23 lies in that bottom half.
    EXPECT_EQ(index(23, 0), BLACK);
    EXPECT_TRUE(log_lines(*w).back().startsWith(QString::fromUtf8("⚠ 图片有透明部分")));
    EXPECT_TRUE(log_lines(*w).back().contains(QString::fromUtf8("请勾选「透明处当作白色」")));
    EXPECT_TRUE(w->lbl_info->text().contains(note));
    // Ticked, the clear part is white and the caption no longer suggests it.
    w->chk_transparent_white->setChecked(true);
    // The cell changed without a new import: ticking the box converts the loaded picture again.
    EXPECT_EQ(index(23, 0), WHITE);
    EXPECT_FALSE(w->lbl_info->text().contains(note));
    ASSERT_TRUE(w->design->import_file(clear));
    EXPECT_EQ(log_lines(*w).back(),
              QString::fromUtf8("图片有透明部分：已按「透明处当作白色」转换"));

    // An opaque picture, even one stored with an alpha channel, says nothing of it.
    w->chk_transparent_white->setChecked(false);
    ASSERT_TRUE(w->design->import_file(picture(QStringLiteral("opaque.png"), QColor(220, 40, 40))));
    EXPECT_FALSE(w->design->source_has_transparency());
    // One line from each of the two imports of clear.png. Neither switching the box nor the opaque
    // picture added a third.
    EXPECT_TRUE(log_lines(*w).filter(QString::fromUtf8("透明部分")).size() == 2);
    EXPECT_FALSE(w->lbl_info->text().contains(note));
}

TEST_F(WindowImportTest, ShortcutsOpenSaveAndPressTheSteps) {
    EXPECT_EQ(w->act_open->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(w->act_save->shortcut(), QKeySequence(QKeySequence::Save));
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(open_dialogs, 1);
    // Without a picture, Ctrl+S says there is none to save.
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    // The missing picture is noticed before the save dialog would open.
    EXPECT_EQ(save_dialogs, 0);
    EXPECT_EQ(warnings, QStringList{QString::fromUtf8("缺少图片|请先点击「① 导入图片」。")});

    const QPushButton* steps[] = {w->btn_import, w->btn_roi, w->btn_detect, w->btn_start};
    for (int i = 0; i < 4; ++i) {
        // For i = 2 this is Alt+3, the key for btn_detect; the tooltip has to name the same key.
        EXPECT_EQ(w->act_steps[i]->shortcut(), QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)));
        EXPECT_TRUE(steps[i]->toolTip().contains(QStringLiteral("Alt+%1").arg(i + 1)));
    }
    // Alt+1 presses ①; ③ and ④ without an area refuse as their buttons do.
    QTest::keyClick(w.get(), Qt::Key_1, Qt::AltModifier);
    // One from Ctrl+O and one from Alt+1.
    EXPECT_EQ(open_dialogs, 2);
    // Spying on clicked shows that the shortcuts press the buttons themselves, so they pass
    // through the same checks as a mouse click.
    QSignalSpy detect(w->btn_detect, &QPushButton::clicked);
    QSignalSpy start(w->btn_start, &QPushButton::clicked);
    QTest::keyClick(w.get(), Qt::Key_3, Qt::AltModifier);
    QTest::keyClick(w.get(), Qt::Key_4, Qt::AltModifier);
    EXPECT_EQ(detect.count(), 1);
    EXPECT_EQ(start.count(), 1);
    // One from Ctrl+S without a picture, then one each from steps ③ and ④.
    EXPECT_EQ(warnings.size(), 3);
}

TEST_F(WindowImportTest, UndoPromptAsksOnlyWhileAnEditIsApplied) {
    const QString a = picture(QStringLiteral("a.png"), QColor(220, 40, 40));
    const QString b = picture(QStringLiteral("b.png"), QColor(40, 160, 60));
    ASSERT_TRUE(w->design->import_file(a));
    // Black occurs in neither picture, so each stroke really changes a cell.
    w->design->choose_brush(BLACK);
    w->design->on_paint_at(0, 0);
    // Ends the stroke, which makes it one undo step: two strokes at two cells give an index of 2
    // below.
    w->design->on_stroke_finished();
    w->design->on_paint_at(1, 1);
    w->design->on_stroke_finished();
    ASSERT_EQ(w->design->undo_stack->index(), 2);
    // Every edit undone: the cells are the picture's again, nothing to lose.
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(w->design->import_file(b));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(index(0, 0), GREEN);

    // One edit undone, one still applied: asked.
    w->design->on_paint_at(0, 0);
    w->design->on_stroke_finished();
    ASSERT_TRUE(w->design->import_file(a));
    EXPECT_EQ(questions.size(), 1);
    // Redone after an undo: applied again, asked again; a change of option asks the same way.
    w->design->on_paint_at(2, 2);
    w->design->on_stroke_finished();
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    // The stroke just undone was the only one since the import, so converting again loses nothing
    // and the count stays at 1.
    w->cmb_fit->setCurrentIndex(1);
    EXPECT_EQ(questions.size(), 1);
    w->design->on_paint_at(3, 3);
    w->design->on_stroke_finished();
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier);
    w->cmb_fit->setCurrentIndex(2);
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(WindowImportTest, LongFileNameIsShortenedInTheMiddleWithTheWholeTextAsTooltip) {
    // The long run of x offers no place to wrap, so the caption has to shorten the text rather
    // than break it.
    const QString name = QStringLiteral("a_picture_with_a_rather_long_file_name_") +
                         QString(100, QLatin1Char('x')) + QStringLiteral("_the_end.png");
    // Red over black, which gives the "2 种颜色" expected in the caption.
    ASSERT_TRUE(w->design->import_file(picture(name, QColor(220, 40, 40), QColor(0, 0, 0))));
    // Lets pending layout and resize events run, since what is shown depends on the label's width.
    QCoreApplication::processEvents();
    CaptionLabel& caption = *w->design->lbl_info;
    const QString whole = name + QString::fromUtf8(" → 2 种颜色");
    // text() keeps the full caption even when only the shortened shown_text() is drawn.
    EXPECT_EQ(caption.text(), whole);
    ASSERT_TRUE(caption.elided());
    const QString shown = caption.shown_text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a_picture_with"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("_the_end.png → 2 种颜色")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_EQ(caption.toolTip(), whole);
    // Every drawn line fits the label.
    const int room = caption.contentsRect().width();
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        EXPECT_LE(caption.fontMetrics().horizontalAdvance(line), room) << line.toStdString();
    }
    // A short name is shown whole, without tooltip; a long text that can wrap wraps.
    ASSERT_TRUE(w->design->import_file(picture(QStringLiteral("短.png"), QColor(220, 40, 40))));
    QCoreApplication::processEvents();
    EXPECT_FALSE(caption.elided());
    EXPECT_TRUE(caption.toolTip().isEmpty());
    // Chinese text may break between any two of these characters, so 200 of them wrap and the
    // label grows instead of shortening.
    caption.setText(QString::fromUtf8("✗ 填充失败：") + QString(200, QChar(0x6CA1)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(caption.elided());
    EXPECT_GT(caption.height(), 2 * caption.fontMetrics().height());
}

// Qt's file model writes sizes and dates in the system's locale; the dialogs show them in
// the program's.
TEST(FileDialogTexts, SizesAndDatesAreChinese) {
    // A default-constructed QLocale is a copy of the current default, kept here so that the last
    // line can put it back for later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    TempDir dir;
    write_file(dir.path() / "small.txt", std::string(18, 'a'));
    write_file(dir.path() / "big.bin", std::string(1357, 'b'));
    std::filesystem::create_directory(dir.path() / "sub");
    QFileDialog dialog(nullptr, QStringLiteral("选择图片"), to_qstring(dir.path()));
    // Only Qt's own dialog has the models and views examined below; a native one would not offer
    // them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    localise_file_dialog(dialog);
    // A QFileDialog has no proxy model until one is set, so this line relies on
    // localise_file_dialog having installed it.
    auto* files = qobject_cast<QFileSystemModel*>(dialog.proxyModel()->sourceModel());
    ASSERT_NE(files, nullptr);
    // Created before show(), so that a load finishing early is counted and the wait below does not
    // run out.
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    dialog.show();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    // Looks the file up in the source model and maps it through the proxy, which yields the text
    // the view displays. Column 1 is the size and column 3 the date.
    const auto cell = [&](const char* name, int column) {
        const QModelIndex source = files->index(to_qstring(dir.path() / name), column);
        return dialog.proxyModel()->mapFromSource(source).data().toString();
    };
    EXPECT_EQ(cell("small.txt", 1), QString::fromUtf8("18 字节"));
    // 1357 / 1024 = 1.325, shown as 1.33; dividing by 1000 would give 1.36.
    EXPECT_EQ(cell("big.bin", 1), QStringLiteral("1.33 kB"));
    EXPECT_TRUE(cell("sub", 1).isEmpty());
    const QDateTime when = files->lastModified(files->index(to_qstring(dir.path() / "small.txt")));
    EXPECT_EQ(cell("small.txt", 3), QLocale().toString(when, QLocale::ShortFormat));
    // The full year followed by a slash, which a date with a two-digit year such as 24/ would not
    // contain.
    EXPECT_TRUE(cell("small.txt", 3).contains(QString::number(when.date().year()) + "/"));
    // The detail view shows the whole date.
    int detail_views = 0;
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        if (view->model() == dialog.proxyModel()) {
            ++detail_views;
            EXPECT_GE(view->header()->sectionSize(3),
                      view->fontMetrics().horizontalAdvance(cell("small.txt", 3)));
        }
    }
    // Without this the loop could find no matching view and pass with nothing checked.
    EXPECT_EQ(detail_views, 1);
    dialog.close();
    QLocale::setDefault(before);
}

// During a run nothing that changes the design or its plan takes input; after it all does.
class ImportDuringARun : public WindowOnSim {};

TEST_F(ImportDuringARun, ControlsThatChangeThePlanWaitForTheRun) {
    open_window_with(GAME_AREA, [] {});
    std::vector<std::string> unused;
    const QString red = to_qstring(dir.path() / "red.png");
    QImage img(24, 24, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    ASSERT_TRUE(img.save(red));
    ASSERT_TRUE(w->design->import_file(red));
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    // No event loop turns between the click and the wait further down, so the checks see the state
    // that click() leaves behind.
    ASSERT_EQ(done.count(), 0) << "the run is still on";
    QWidget* controls[] = {w->btn_import, w->btn_save,      w->cmb_fit, w->chk_transparent_white,
                           w->chk_dither, w->chk_skip_white};
    for (QWidget* c : controls) {
        EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
    }
    for (QAction* a : {w->act_open, w->act_paste, w->act_save}) {
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    EXPECT_FALSE(w->menu_recent->isEnabled());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(red)});
    // The canvas is not among the controls checked above, so its refusal of a drag is tested by
    // itself.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->canvas, &enter);
    EXPECT_FALSE(enter.isAccepted());

    // The signal may have come already, in which case waiting for another would time out.
    ASSERT_TRUE(done.count() == 1 || done.wait(RUN_WAIT_MS));
    // The same controls and actions are checked again, so anything left locked after the run shows
    // up.
    for (QWidget* c : controls) {
        EXPECT_TRUE(c->isEnabled()) << c->metaObject()->className();
    }
    for (QAction* a : {w->act_open, w->act_paste, w->act_save}) {
        EXPECT_TRUE(a->isEnabled());
    }
    EXPECT_TRUE(w->menu_recent->isEnabled());
}

}  // namespace
