#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

// A finished run of one of the program's command-line tools.
struct ProcessRun {
    int status = -1;  // the exit code; -1 when it crashed or never finished
    std::string out;
    std::string err;
};

inline ProcessRun run_process(const QString& program, const QStringList& args,
                              const std::filesystem::path& working_dir = {}) {
    QProcess proc;
    if (!working_dir.empty()) {
        proc.setWorkingDirectory(QString::fromStdU16String(working_dir.u16string()));
    }
    proc.start(program, args);
    ProcessRun r;
    // A generous guard so that a hung binary fails the test instead of blocking the suite.
    if (!proc.waitForFinished(120000)) {
        proc.kill();
        proc.waitForFinished();
        r.err = "did not finish";
        return r;
    }
    r.status = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    r.out = proc.readAllStandardOutput().toStdString();
    r.err = proc.readAllStandardError().toStdString();
    return r;
}

// Whether the text holds any CJK ideograph: the tools speak Chinese to their users.
inline bool has_chinese(const std::string& utf8) {
    for (const QChar c : QString::fromStdString(utf8)) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}
