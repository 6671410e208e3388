#!/usr/bin/env bash
# Runs a Windows test program under Wine on the test display (ZET_TEST_DISPLAY, which
# scripts/test.sh sets when it starts Xvfb; else the display already in use), on a Wine desktop
# of its own: the default desktop may have been started without a display by another test.
# The desktop does not pass the program's exit status on, so it is read from GoogleTest's
# summary. Listing the tests needs no desktop.
# Beside it runs a helper that carries out the machine's own commands the program asks for
# (xdotool for real input, ImageMagick for pictures): the program leaves a command as
# N.cmd in ZET_MACHINE_QUEUE and finds its exit status in N.done.
set -uo pipefail
export DISPLAY=${ZET_TEST_DISPLAY:-${DISPLAY:-}}
if [[ " $* " == *" --gtest_list_tests "* ]]; then exec wine "$@"; fi
source "$(dirname "$0")/wine_desktop.sh"
log=$(mktemp "${TMPDIR:-/tmp}/zetloader-window.XXXXXX")
queue=$(mktemp -d "${TMPDIR:-/tmp}/zetloader-machine.XXXXXX")
export ZET_MACHINE_QUEUE=$queue
(
  while :; do
    for request in "$queue"/*.cmd; do
      [ -e "$request" ] || continue
      sh "$request" >/dev/null 2>&1
      echo $? >"${request%.cmd}.part"
      mv "${request%.cmd}.part" "${request%.cmd}.done"
      rm -f "$request"
    done
    sleep 0.05
  done
) &
helper=$!
trap 'end_wine_desktop; kill "$helper" 2>/dev/null; wait "$helper" 2>/dev/null; rm -rf "$queue" "$log"' EXIT
start_wine_desktop ZET_Tests,1280x1024 "$log" "$@"
wait_for_wine_desktop "$log"
cat "$log"
if grep -q '^\[  FAILED  \]' "$log"; then exit 1; fi
if grep -q '^\[  PASSED  \]\|^\[  SKIPPED \]' "$log"; then exit 0; fi
exit 1
