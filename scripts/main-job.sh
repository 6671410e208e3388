#!/usr/bin/env bash
# The start-up against the simulated host and the sample installation, run twice: the second
# run finds the menus and projects of the first one loaded. Works on copies in a scratch
# folder, so the sample stays as it is and nothing is written to the user's own settings.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the native program is needed: its packages, and the one target in build/native (a build
# folder configured here leaves the tests out; `cmake --preset native` takes them in again).
bash scripts/install-deps.sh program
if [ ! -f build/native/CMakeCache.txt ]; then
  cmake --preset native -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build --preset native --target zetloader >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r examples/install "$scratch/install"
# The host state names files of the installation; give it the path the loader sees (Windows-style,
# escaped for JSON).
root_for_json=$(printf '%s' "$scratch/install" | sed 's#/#\\\\#g')
host_json=$(<examples/host.json)
printf '%s\n' "${host_json//%INSTALL%/"$root_for_json"}" >"$scratch/host.json"
export ZETLOADER_STATE_DIR="$scratch/state"
for run in 1 2; do
  echo "== start-up $run"
  build/native/bin/zetloader run --module-dir "$scratch/install/ZETLoader" \
    --host "$scratch/host.json"
done
echo "== host state after both start-ups"
cat "$scratch/host.json"
