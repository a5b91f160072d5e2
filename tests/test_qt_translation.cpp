#include "ui/qt_translation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

#include "core/colour/qt_text.h"
#include "test_support.h"

namespace {

// The build puts Qt's translation beside every program it makes, this test's included.
QString built_translation() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QT_TRANSLATION_FILE);
}

TEST(QtTranslation, LooksBesideTheProgramThenInQtsFolder) {
    const QStringList dirs = qt_translation_dirs(QStringLiteral("/opt/morvane"));
    ASSERT_EQ(dirs.size(), 3);
    EXPECT_EQ(dirs[0], QStringLiteral("/opt/morvane"));
    EXPECT_EQ(dirs[1], QStringLiteral("/opt/morvane/translations"));
}

TEST(QtTranslation, FirstReadableFileWins) {
    ASSERT_TRUE(QFile::exists(built_translation())) << "the build copies it beside the programs";
    TempDir dir;
    const QString empty = to_qstring(dir.path() / "empty");
    const QString broken = to_qstring(dir.path() / "broken");
    const QString good = to_qstring(dir.path() / "good");
    QDir().mkpath(empty);
    QDir().mkpath(broken);
    QDir().mkpath(good);
    write_file(dir.path() / "broken" / QT_TRANSLATION_FILE, "not a translation");
    ASSERT_TRUE(QFile::copy(built_translation(), QDir(good).filePath(QT_TRANSLATION_FILE)));

    QTranslator t;
    EXPECT_EQ(load_qt_translation(t, {empty, broken, good}),
              QDir(good).filePath(QT_TRANSLATION_FILE));
    EXPECT_EQ(t.translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
    QTranslator none;
    EXPECT_TRUE(load_qt_translation(none, {empty, broken}).isEmpty());
}

// Qt's translation for the buttons; ours on top for what it lacks: the file dialog names a
// folder's type through the icon provider, which Qt's Chinese file leaves English.
TEST(QtTranslation, InstalledQtsButtonsAndTheFileDialogsTypesAreChinese) {
    QDialogButtonBox english(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(english.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    TempDir dir;
    const QFileInfo folder(to_qstring(dir.path()));
    EXPECT_NE(QFileIconProvider().type(folder), QString::fromUtf8("文件夹"));  // English before

    const InstalledTranslations installed = install_qt_translation(*QCoreApplication::instance());
    EXPECT_EQ(installed.qt, built_translation());
    EXPECT_EQ(installed.own,
              QDir(QCoreApplication::applicationDirPath()).filePath(OWN_TRANSLATION_FILE));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
    EXPECT_EQ(QFileIconProvider().type(folder), QString::fromUtf8("文件夹"));
    // Both platforms' words, whichever this build asks for.
    EXPECT_EQ(
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
        QString::fromUtf8("文件夹"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "File Folder",
                                          "Match Windows Explorer"),
              QString::fromUtf8("文件夹"));
    // Qt's own file still answers what ours does not hold.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"),
              QString::fromUtf8("查找范围："));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
}

}  // namespace
