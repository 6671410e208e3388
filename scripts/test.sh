#!/usr/bin/env bash
# Builds and runs every test: the native build, the sanitizer build with its fuzz targets, then
# the win32 and win64 builds under Wine.
# Wine runs in one fresh prefix under a temporary folder; its server is started once before the
# Windows tests and stopped afterwards, also when a test fails.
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
trap 'stop_wine; report' EXIT

# A fresh prefix; ctest runs the test programs through `wine`, which finds it in the environment.
start_wine() {
  wine_root=$(mktemp -d "${TMPDIR:-/tmp}/zetloader-wine.XXXXXX")
  export WINEPREFIX="$wine_root/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wineboot -i </dev/null >/dev/null 2>&1
  # Starts Wine's services now, so that no test waits for them.
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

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
timed "wine prefix" start_wine
timed "test win32" ctest --preset win32
timed "test win64" ctest --preset win64
