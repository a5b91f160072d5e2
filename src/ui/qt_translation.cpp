#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QStringList qt_translation_dirs(const QString& app_dir) {
    return {app_dir, QDir(app_dir).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString load_qt_translation(QTranslator& translator, const QStringList& dirs, const QString& file) {
    for (const QString& dir : dirs) {
        const QString path = QDir(dir).filePath(file);
        if (QFileInfo::exists(path) && translator.load(path)) {
            return path;
        }
    }
    return {};
}

namespace {

QString install_one(QCoreApplication& app, const QStringList& dirs, const QString& file) {
    auto* translator = new QTranslator(&app);
    const QString loaded = load_qt_translation(*translator, dirs, file);
    if (loaded.isEmpty()) {
        delete translator;
        return {};
    }
    QCoreApplication::installTranslator(translator);
    return loaded;
}

}  // namespace

InstalledTranslations install_qt_translation(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QStringList dirs = qt_translation_dirs(QCoreApplication::applicationDirPath());
    InstalledTranslations out;
    out.qt = install_one(app, dirs, QString::fromLatin1(QT_TRANSLATION_FILE));
    // Installed last, consulted first.
    out.own = install_one(app, dirs, QString::fromLatin1(OWN_TRANSLATION_FILE));
    return out;
}
