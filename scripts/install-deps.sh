#!/usr/bin/env bash
# Installs the Debian packages the builds and their tests need (only those missing): the native
# build, the sanitizer build with its fuzz targets (Clang, libFuzzer), the Windows cross builds
# (mingw-w64 for both targets), their installer packages (wixl, msitools) and Wine to run their
# tests (xdotool drives the dialog window with real input).
set -euo pipefail
packages=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev nlohmann-json3-dev
  libcli11-dev libbenchmark-dev clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools libwine-dev
  wine wine64 wine32:i386 xvfb imagemagick xdotool wixl msitools)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  # wine32 is a package of the i386 architecture.
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
