#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build; the 32-bit and 64-bit
# Windows builds, run through Wine; then the Linux suite again under
# AddressSanitizer+UBSan and under ThreadSanitizer.
#
# The Windows legs need mingw-w64 and Wine. Where they are missing, CI fails;
# on a developer's machine the legs are skipped with a note on what to install.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_leg() {
  echo "=== $1 ==="
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

windows_tools_missing() {
  local tool
  for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine wineboot; do
    command -v "${tool}" >/dev/null || echo "${tool}"
  done
}

linux_leg default

missing=$(windows_tools_missing)
if [[ -n "${missing}" ]]; then
  echo "The Windows legs need: ${missing//$'\n'/ }" >&2
  echo "Install them with: dpkg --add-architecture i386 && apt-get update &&" \
       "apt-get install g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32 wine64" >&2
  if [[ "${CI:-}" == "true" ]]; then exit 1; fi
  echo "Skipping the Windows legs." >&2
else
  for preset in windows-x86 windows-x64; do
    echo "=== ${preset} ==="
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}"
  done
  # The Linux build's test runner drives each Windows build through Wine; the
  # test runner learns of Wine when the Linux build is configured.
  cmake --preset default >/dev/null
  for preset in windows-x86 windows-x64; do
    echo "=== ${preset} through Wine ==="
    ctest --preset "${preset}"
  done
fi

linux_leg asan
linux_leg tsan
