#!/usr/bin/env bash
# Builds and runs every test: the native build, the sanitizer build with its fuzz targets, then
# the win32 and win64 builds under Wine.
# Wine runs in one fresh prefix under a temporary folder; its server is started once before the
# Windows tests and stopped afterwards, also when a test fails. The window tests get a display
# of their own: Xvfb on a free display number, stopped afterwards as well.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
timed() {
  local label=$1 start=$SECONDS
  shift
  "$@"
  timings+=("$(printf '%-14s %4ds' "$label" $((SECONDS - start)))")
}
report() {
  ((${#timings[@]})) || return 0
  echo "--- timings"
  printf '%s\n' "${timings[@]}"
}

wine_root=""
stop_wine() {
  if [ -n "$wine_root" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$wine_root"
  fi
}
xvfb_pid=""
stop_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap 'stop_wine; stop_display; report' EXIT

# Xvfb picks a free display number itself and names it on a pipe.
start_display() {
  local fifo
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/zetloader-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local number
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  # Only the window tests use it (tests/window/with_display.sh): elsewhere a message box under
  # Wine would wait for a click.
  export ZET_TEST_DISPLAY=":$number"
}

# A fresh prefix; ctest runs the test programs through `wine`, which finds it in the environment.
start_wine() {
  wine_root=$(mktemp -d "${TMPDIR:-/tmp}/zetloader-wine.XXXXXX")
  export WINEPREFIX="$wine_root/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wineboot -i </dev/null >/dev/null 2>&1
  # Starts Wine's services now, so that no test waits for them.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  # Wine ends its services and the default desktop a few seconds after the last program has
  # ended, and brings them up again for the next one. Here that costs the next windowed or COM
  # program 10 s or more (the desktop waits for an RPC service that fails to start), which the
  # tests that run one at a time paid again and again. A program waiting for input that never
  # comes keeps them running until the server is stopped.
  mkfifo "$wine_root/keep-running"
  wine cmd /c "set /p never=" <>"$wine_root/keep-running" >"$wine_root/keep-running.log" 2>&1 &
}

# As many tests at once as the machine has processors (a 2-core CI machine runs two).
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

timed install bash scripts/install-deps.sh
for preset in native win32 win64; do
  timed "build $preset" bash -c "cmake --preset $preset >/dev/null && cmake --build --preset $preset"
done
timed "test native" ctest --preset native
# The native tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, then every
# fuzz target for 10 s (all at once).
timed "build asan" bash -c "cmake --preset native-asan >/dev/null && cmake --build --preset native-asan"
timed "test asan" ctest --preset native-asan
timed "fuzz" bash scripts/fuzz 10
start_display
timed "wine prefix" start_wine
timed "test win32" ctest --preset win32
timed "test win64" ctest --preset win64
