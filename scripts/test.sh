#!/usr/bin/env bash
# Builds and runs every test this machine can run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --preset native
