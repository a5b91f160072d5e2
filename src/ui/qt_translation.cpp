/*
 * Gives Qt's built-in dialogs Chinese texts, dates and sizes. install_qt_translation sets the
 * default locale, then has install_one load two files, each searched for through the same ordered
 * list of folders. localise_file_dialog puts a proxy model over a dialog's file model; the proxy
 * and file_size_text format through QLocale(), so they follow the default locale in force at the
 * time.
 */
#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>

QStringList qt_translation_dirs(const QString& app_dir) {
    return {app_dir, QDir(app_dir).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString load_qt_translation(QTranslator& translator, const QStringList& dirs, const QString& file) {
    for (const QString& dir : dirs) {
        const QString path = QDir(dir).filePath(file);
        // Given a missing file, QTranslator::load tries shortened names; checking first keeps the
        // returned path the file really loaded. A file that exists but fails to load passes the
        // turn to the next folder.
        if (QFileInfo::exists(path) && translator.load(path)) {
            return path;
        }
    }
    return {};
}

namespace {

QString install_one(QCoreApplication& app, const QStringList& dirs, const QString& file) {
    // The application owns the translator, since installTranslator does not take ownership; one
    // that loaded nothing is deleted at once.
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

namespace {

// The file model's size and date columns written in the default locale.
class LocalisedFileModel : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        constexpr int SIZE_COLUMN = 1;
        constexpr int DATE_COLUMN = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr ||
            (index.column() != SIZE_COLUMN && index.column() != DATE_COLUMN)) {
            return QIdentityProxyModel::data(index, role);
        }
        // The index belongs to the proxy, while the file model accepts only its own indexes.
        const QModelIndex source = mapToSource(index);
        if (index.column() == SIZE_COLUMN) {
            const QFileInfo info = files->fileInfo(source);
            return info.isDir() ? QString() : file_size_text(files->size(source));
        }
        const QDateTime when = files->lastModified(source);
        return when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : QString();
    }
};

}  // namespace

QString file_size_text(qint64 bytes) {
    // Traditional format divides by 1024 but writes kB: 1361 bytes give 1361 / 1024 = 1.329, shown
    // as 1.33 kB.
    return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat);
}

void localise_file_dialog(QFileDialog& dialog) {
    // Set before the loop, so that the views are measured with the proxy in place.
    dialog.setProxyModel(new LocalisedFileModel(&dialog));
    // The detail view's date column wide enough for a whole date and time.
    constexpr int DATE_COLUMN = 3;
    constexpr int PADDING_PX = 24;
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        if (view->model() == nullptr || view->model()->columnCount() <= DATE_COLUMN) {
            continue;
        }
        // Month, day and hour all have two digits here, which makes a long sample.
        const QString widest =
            QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
        const int wanted = view->fontMetrics().horizontalAdvance(widest) + PADDING_PX;
        QHeaderView* header = view->header();
        // Only ever widens the column.
        header->resizeSection(DATE_COLUMN, std::max(header->sectionSize(DATE_COLUMN), wanted));
    }
}
