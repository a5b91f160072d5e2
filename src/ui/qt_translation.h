#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

// The file of Qt's own Chinese texts (the buttons of message boxes, the file dialog).
inline constexpr const char* QT_TRANSLATION_FILE = "qtbase_zh_CN.qm";

// Where the translation is looked for, in order: beside the program (where the build and the
// Windows zip put it), its translations folder, then Qt's own translations folder.
QStringList qt_translation_dirs(const QString& app_dir);

// Loads the first of `dirs` that holds a readable translation into `translator`; returns the
// file loaded, or an empty string when none could be.
QString load_qt_translation(QTranslator& translator, const QStringList& dirs);

// Loads Qt's Chinese texts for `app` from qt_translation_dirs(the program's folder) and
// installs them; the translator lives as long as the application. Returns the file loaded,
// or an empty string when none was found.
QString install_qt_translation(QCoreApplication& app);
