#!/usr/bin/env bash
# Installs the Debian packages that the named parts need (only those missing):
#   program  the native command-line program alone (what the main job runs)
#   native   the native build with its tests and benchmarks
#   asan     the sanitizer build with its fuzz targets (Clang, libFuzzer)
#   windows  the Windows cross builds (mingw-w64 for both targets), their installer packages
#            (wixl, msitools), Wine to run their tests, Xvfb for the window tests and xdotool,
#            which drives the dialog window with real input
#   share    FUSE, for the benchmark on a file system with latency (scripts/bench share)
# Without arguments: all of them but share.
set -euo pipefail
parts=("$@")
((${#parts[@]})) || parts=(native asan windows)
packages=()
for part in "${parts[@]}"; do
  case $part in
    program) packages+=(cmake ninja-build g++ nlohmann-json3-dev libcli11-dev) ;;
    native) packages+=(cmake ninja-build g++ nlohmann-json3-dev libcli11-dev googletest
      libgtest-dev libgmock-dev libbenchmark-dev) ;;
    asan) packages+=(clang libclang-rt-14-dev) ;;
    windows) packages+=(cmake ninja-build g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
      mingw-w64-tools libwine-dev nlohmann-json3-dev libcli11-dev googletest wine wine64
      wine32:i386 xvfb imagemagick xdotool wixl msitools) ;;
    share) packages+=(fuse3 libfuse3-dev) ;;
    *)
      echo "install-deps.sh: unknown part \"$part\" (program, native, asan, windows or share)" >&2
      exit 2
      ;;
  esac
done
missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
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
