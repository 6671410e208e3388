#!/usr/bin/env bash
# Photographs the dialog with the sample installation: runs the screenshot test of the window
# test program on a Wine desktop (which draws the window's caption), takes the picture of the
# display with ImageMagick's `import` once the dialog is open, cropped to the dialog, and lets
# the test close the dialog again.
#   screenshot.sh <test_window.exe> <output.png>
set -euo pipefail
program=$1 output=$2
export DISPLAY=${ZET_TEST_DISPLAY:-${DISPLAY:-}}
: "${DISPLAY:?the screenshot needs a display (scripts/test.sh starts Xvfb)}"

source "$(dirname "$0")/wine_desktop.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zetloader-shot.XXXXXX")
cleanup() {
  end_wine_desktop || true
  rm -rf "$work"
}
trap cleanup EXIT

export ZET_SCREENSHOT_READY ZET_SCREENSHOT_TAKEN
ZET_SCREENSHOT_READY=$(winepath -w "$work/ready")
ZET_SCREENSHOT_TAKEN=$(winepath -w "$work/taken")
start_wine_desktop ZET_F_Main,1024x768 "$work/log" "$program" --gtest_also_run_disabled_tests \
  --gtest_filter='DialogWindow.DISABLED_Screenshot*'

for _ in $(seq 300); do
  [ -s "$work/ready" ] && break
  sleep 0.1
done
if [ ! -s "$work/ready" ]; then
  cat "$work/log"
  echo "the dialog did not open" >&2
  exit 1
fi
# The dialog's rectangle on the desktop: left top width height.
read -r left top width height <"$work/ready"
sleep 0.5  # painting
mkdir -p "$(dirname "$output")"
import -display "$DISPLAY" -window root -crop "${width}x${height}+${left}+${top}" +repage "$output"
touch "$work/taken"
wait_for_wine_desktop "$work/log"
cat "$work/log"
grep -q '\[  PASSED  \] 1 test' "$work/log"
echo "written: $output"
