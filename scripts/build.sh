#!/usr/bin/env bash
# Installs what is missing, then configures and builds the native preset (build/native).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native
