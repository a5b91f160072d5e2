#!/usr/bin/env bash
# Runs the deliberately racy program under the tsan tier's options and suppressions; passes
# only when ThreadSanitizer reports its race in our own function.
set -uo pipefail
out="$("$@" 2>&1)"
status=$?
if [ "$status" -ne 0 ] && grep -q "WARNING: ThreadSanitizer: data race" <<<"$out" &&
    grep -q "unsynchronised_increment" <<<"$out"; then
    echo "the race is reported (exit status $status)"
    exit 0
fi
echo "$out"
echo "ThreadSanitizer did not report the race in unsynchronised_increment (exit status $status)"
exit 1
