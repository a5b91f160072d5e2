#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

// The file of Qt's own Chinese texts (the buttons of message boxes, the file dialog).
inline constexpr const char* QT_TRANSLATION_FILE = "qtbase_zh_CN.qm";
// Our own translation of the few Qt texts that file lacks (the file dialog's "Folder"); the
// build makes it from resources/translations/morvane_qt_zh_CN.ts and puts it beside the
// programs.
inline constexpr const char* OWN_TRANSLATION_FILE = "morvane_qt_zh_CN.qm";

// Where the translations are looked for, in order: beside the program (where the build and the
// Windows zip put them), its translations folder, then Qt's own translations folder.
QStringList qt_translation_dirs(const QString& app_dir);

// Loads the first of `dirs` that holds a readable `file` into `translator`; returns the file
// loaded, or an empty string when none could be.
QString load_qt_translation(QTranslator& translator, const QStringList& dirs,
                            const QString& file = QString::fromLatin1(QT_TRANSLATION_FILE));

// The translation files an application installed; empty where one was not found.
struct InstalledTranslations {
    QString qt;
    QString own;
};

// Loads Qt's Chinese texts for `app` from qt_translation_dirs(the program's folder), then our
// own on top of them (consulted first, so it fills what Qt's lacks), and installs both; the
// translators live as long as the application. Also makes Chinese the default locale, so that
// the dialogs' dates, sizes and file types read in Chinese too.
InstalledTranslations install_qt_translation(QCoreApplication& app);

class QFileDialog;

// Shows the sizes and dates of Qt's own file dialog in the default locale (Chinese): Qt's
// file model writes them in the system's locale, which on an English or "C" system reads
// "18 bytes" and "18 Dec 2026". A native dialog is the system's own and keeps its texts.
void localise_file_dialog(QFileDialog& dialog);

// A size as the file dialog shows it: "18 字节", "1.33 kB".
QString file_size_text(qint64 bytes);
