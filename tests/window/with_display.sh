#!/usr/bin/env bash
# Runs a Windows test program under Wine on the test display (ZET_TEST_DISPLAY, which
# scripts/test.sh sets when it starts Xvfb; else the display already in use), on a Wine desktop
# of its own: the default desktop may have been started without a display by another test.
# The desktop does not pass the program's exit status on, so it is read from GoogleTest's
# summary.
export DISPLAY=${ZET_TEST_DISPLAY:-${DISPLAY:-}}
log=$(mktemp "${TMPDIR:-/tmp}/zetloader-window.XXXXXX")
trap 'rm -f "$log"' EXIT
wine explorer /desktop=ZET_Tests,1280x1024 "$@" >"$log" 2>&1
status=$?
cat "$log"
if grep -q '^\[  FAILED  \]' "$log"; then exit 1; fi
if grep -q '^\[  PASSED  \]\|^\[  SKIPPED \]' "$log"; then exit 0; fi
# Listing the tests prints no summary.
if [[ " $* " == *" --gtest_list_tests "* ]]; then exit "$status"; fi
exit 1
