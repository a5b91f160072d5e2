#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

QStringList qt_translation_dirs(const QString& app_dir) {
    return {app_dir, QDir(app_dir).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString load_qt_translation(QTranslator& translator, const QStringList& dirs) {
    const QString name = QString::fromLatin1(QT_TRANSLATION_FILE);
    for (const QString& dir : dirs) {
        const QString file = QDir(dir).filePath(name);
        if (QFileInfo::exists(file) && translator.load(file)) {
            return file;
        }
    }
    return {};
}

QString install_qt_translation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    const QString file = load_qt_translation(
        *translator, qt_translation_dirs(QCoreApplication::applicationDirPath()));
    if (file.isEmpty()) {
        delete translator;
        return {};
    }
    QCoreApplication::installTranslator(translator);
    return file;
}
