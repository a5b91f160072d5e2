#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own (two monitors, as the test display has),
# stopped when the command ends, so that tests that each paint on a whole display can run side
# by side.
#   tests/e2e/own_display.sh COMMAND [ARG]...
set -u
source "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb 3840x1200x24 2 || exit 1
"$@"
