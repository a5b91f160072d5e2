#pragma once

#include <QStringList>
#include <optional>

// morvane-cli convert: a picture reduced to 24 x 24 cells in the palette's colours. Takes the
// arguments after "convert"; returns the exit status, or nothing when the usage was asked for.
// Throws CommandLineError for arguments it cannot use.
std::optional<int> convert_command(const QStringList& args);
