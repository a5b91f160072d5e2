#pragma once

#include <QDir>
#include <QString>
#include <filesystem>
#include <string>

// Conversions between Qt's strings and the UTF-8 strings and paths of the core.

inline QString to_qstring(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline QString to_qstring(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// UTF-16 goes to the native path encoding unchanged in meaning on every platform.
inline std::filesystem::path to_path(const QString& s) {
    return std::filesystem::path(s.toStdU16String());
}

// A path as the platform writes it (backslashes on Windows), for log lines and messages.
inline QString native_path(const QString& path) {
    return QDir::toNativeSeparators(path);
}

inline QString native_path(const std::filesystem::path& path) {
    return native_path(to_qstring(path));
}
