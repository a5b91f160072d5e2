#pragma once

#include <QStringList>
#include <optional>

// morvane-cli detect: the canvas and the visible palette swatches in a capture of the game
// area. Takes the arguments after "detect"; returns the exit status, or nothing when the usage
// was asked for. Throws CommandLineError for arguments it cannot use.
std::optional<int> detect_command(const QStringList& args);
