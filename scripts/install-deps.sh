#!/usr/bin/env bash
# Installs the Debian packages the native build and its tests need (only those missing).
set -euo pipefail
packages=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev nlohmann-json3-dev
  libcli11-dev libbenchmark-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
