#!/usr/bin/env bash
# Installs what the given presets need and is missing, then configures and builds them (default:
# native, win32 and win64), each into build/<preset>.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
((${#presets[@]})) || presets=(native win32 win64)
parts=()
for preset in "${presets[@]}"; do
  case $preset in
    native | native-clang) parts+=(native) ;;
    native-asan) parts+=(native asan) ;;
    win32 | win64) parts+=(windows) ;;
  esac
done
bash scripts/install-deps.sh "${parts[@]}"
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
