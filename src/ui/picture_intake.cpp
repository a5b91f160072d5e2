/*
 * Decides which single picture a drop or a paste stands for, or gives the reason there is none.
 * picture_source tries local files, then picture data, then text holding a path; files and text
 * paths both go through take_paths, which sorts out folders, missing files and other kinds. One
 * pattern list serves the suffix test, the folder listing and the wording of refusals, so these
 * cannot drift apart.
 */
#include "ui/picture_intake.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

// The entries must stay in lower case and in the form "*.suffix": is_picture_file looks its
// lower-cased suffix up literally, and kinds_text cuts off the first two characters.
const QStringList& picture_patterns() {
    static const QStringList patterns = {
        QStringLiteral("*.png"), QStringLiteral("*.jpg"),  QStringLiteral("*.jpeg"),
        QStringLiteral("*.bmp"), QStringLiteral("*.webp"), QStringLiteral("*.gif"),
    };
    return patterns;
}

bool is_picture_file(const QString& path) {
    // "Photo.PNG" becomes "*.png", which the list holds; a name without a suffix becomes "*.",
    // which it does not.
    const QString suffix = QStringLiteral("*.") + QFileInfo(path).suffix().toLower();
    return picture_patterns().contains(suffix);
}

namespace {

// Names compared with their runs of digits as numbers, letters without case.
bool natural_less(const QString& a, const QString& b) {
    // Two positions, because equal numbers can have digit runs of different lengths, as in "a007"
    // and "a7".
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit()) {
                ++ei;
            }
            while (ej < b.size() && b[ej].isDigit()) {
                ++ej;
            }
            // Leading zeros aside, a longer run is a larger number.
            QStringView na = QStringView(a).mid(i, ei - i);
            QStringView nb = QStringView(b).mid(j, ej - j);
            // One digit is kept, so "000" compares as "0". The digits stay text, so a very long
            // number cannot overflow.
            while (na.size() > 1 && na.front() == QLatin1Char('0')) {
                na = na.mid(1);
            }
            while (nb.size() > 1 && nb.front() == QLatin1Char('0')) {
                nb = nb.mid(1);
            }
            if (na.size() != nb.size()) {
                return na.size() < nb.size();
            }
            if (const int c = na.compare(nb); c != 0) {
                return c < 0;
            }
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb) {
            return ca < cb;
        }
        ++i;
        ++j;
    }
    // At least one name has ended here, and the one with nothing left goes first: "a" before "a1".
    if ((a.size() - i) != (b.size() - j)) {
        return a.size() - i < b.size() - j;
    }
    // Names that differ only in case or leading zeros, such as "a01" and "a1", still get a fixed
    // order, so the first picture does not depend on how the folder was listed.
    return a < b;
}

}  // namespace

QString first_picture_in(const QString& folder) {
    QDir dir(folder);
    dir.setNameFilters(picture_patterns());
    dir.setFilter(QDir::Files | QDir::Readable);
    QStringList names = dir.entryList();
    if (names.isEmpty()) {
        return {};
    }
    // Numbers in names in their order, as file managers list them: 2.png before 10.png.
    std::sort(names.begin(), names.end(), natural_less);
    return dir.filePath(names.front());
}

namespace {

QString kinds_text() {
    QStringList kinds;
    for (const QString& p : picture_patterns()) {
        kinds << p.mid(2);
    }
    return kinds.join(QStringLiteral("、"));
}

// Takes the local files of `paths` into `out`.
void take_paths(const QStringList& paths, PictureSource& out) {
    // The first usable picture is taken and later ones are only counted; of several failures the
    // first one's reason is kept. For notes.txt, a.png and b.png the result is a.png, left_out 1
    // and no refusal.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        QString picture;
        if (info.isDir()) {
            picture = first_picture_in(path);
            if (picture.isEmpty() && out.refusal.isEmpty()) {
                out.refusal =
                    QStringLiteral("文件夹「%1」里没有可导入的图片（%2）")
                        .arg(QDir::toNativeSeparators(info.absoluteFilePath()), kinds_text());
            }
        } else if (!info.exists()) {
            if (out.refusal.isEmpty()) {
                out.refusal =
                    QStringLiteral("找不到文件「%1」").arg(QDir::toNativeSeparators(path));
            }
        } else if (is_picture_file(path)) {
            picture = info.absoluteFilePath();
        } else if (out.refusal.isEmpty()) {
            out.refusal = QStringLiteral("「%1」不是可导入的图片（可导入 %2）")
                              .arg(info.fileName(), kinds_text());
        }
        if (picture.isEmpty()) {
            continue;
        }
        // A folder counts as one picture here, however many it holds.
        if (out.path.isEmpty()) {
            out.path = picture;
            out.folder = info.isDir() ? info.absoluteFilePath() : QString();
        } else {
            ++out.left_out;
        }
    }
    if (!out.path.isEmpty()) {
        out.refusal.clear();
    }
}

QStringList local_files(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}

// A text that is one path, as "copy as path" gives it (possibly quoted, or a file URL).
QString path_in_text(QString text) {
    text = text.trimmed();
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        text = text.mid(1, text.size() - 2);
    }
    if (text.isEmpty() || text.contains(QLatin1Char('\n'))) {
        return {};
    }
    if (text.startsWith(QStringLiteral("file:"))) {
        text = QUrl(text).toLocalFile();
    }
    // Text that names nothing on disk gives an empty result rather than a refusal, so ordinary
    // copied text is not reported as a missing file. A URL that is not local ends here too, as its
    // local path is empty.
    return QFileInfo::exists(text) ? text : QString();
}

}  // namespace

PictureSource picture_source(const QMimeData& data) {
    PictureSource out;
    if (data.hasUrls()) {
        take_paths(local_files(data.urls()), out);
        if (!out.path.isEmpty()) {
            return out;
        }
    }
    // Picture data can still rescue a drop whose files were refused, which is why the refusal is
    // cleared once the image proves usable.
    if (data.hasImage()) {
        out.image = qvariant_cast<QImage>(data.imageData());
        if (!out.image.isNull()) {
            out.refusal.clear();
            return out;
        }
    }
    // Text is tried only when the files left no refusal, so their reason is not replaced. Web
    // addresses among the URLs are filtered out beforehand and leave none.
    if (out.refusal.isEmpty() && data.hasText()) {
        const QString path = path_in_text(data.text());
        if (!path.isEmpty()) {
            take_paths({path}, out);
        }
    }
    return out;
}

// Looks at neither suffixes nor folder contents, so an accepted drag can still end in a refusal
// from picture_source. A path given only as text does not count here.
bool may_hold_picture(const QMimeData& data) {
    return data.hasImage() || !local_files(data.urls()).isEmpty();
}
