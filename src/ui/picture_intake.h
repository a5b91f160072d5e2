#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QMimeData;

// The patterns of the picture files the import takes: "*.png", "*.jpg", ...
const QStringList& picture_patterns();
// Whether `path` names a picture the import takes, by its suffix in any case.
bool is_picture_file(const QString& path);
// The first picture directly in `folder`, by name as a file manager lists it; empty when it
// holds none.
QString first_picture_in(const QString& folder);

// What a drop or the clipboard brings for the import: a picture file, or picture data, or
// neither and why.
struct PictureSource {
    QString path;
    QImage image;
    // The folder given, when the picture is its first.
    QString folder;
    // Further pictures given with the one taken, left out.
    int left_out = 0;
    // Why nothing can be imported, in Chinese; empty when nothing at all was given.
    QString refusal;

    bool found() const { return !path.isEmpty() || !image.isNull(); }
};

// Local files and folders come first (a folder gives its first picture), then picture data,
// then a text that is the path of a file or a folder (as "copy as path" gives it).
PictureSource picture_source(const QMimeData& data);
// Whether a drag carrying `data` is worth accepting: local files or folders, or picture data.
bool may_hold_picture(const QMimeData& data);
