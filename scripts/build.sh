#!/usr/bin/env bash
# Installs what is missing, then configures and builds the given presets (default: native,
# win32 and win64), each into build/<preset>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
presets=("$@")
((${#presets[@]})) || presets=(native win32 win64)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
