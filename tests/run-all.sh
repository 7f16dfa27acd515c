#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build; the 32-bit and 64-bit
# Windows builds, run through Wine (and the whole-lines test of a 64-bit one
# with the C runtime's own printf); the packages, unpacked and run as a user
# would (package-check.sh); then the Linux suite again under
# AddressSanitizer+UBSan and under ThreadSanitizer; and the fuzz targets, each
# for a bounded time.
#
# The Windows legs need mingw-w64 and Wine. Where they are missing, CI fails;
# on a developer's machine the legs are skipped with a note on what to install.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/windows-tools.sh

linux_leg() {
  echo "=== $1 ==="
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

linux_leg default

if windows_legs_possible; then
  # windows-x64-crt-printf: with the C runtime's own printf, as a Visual
  # Studio build would have it, for the whole-lines test.
  for preset in windows-x86 windows-x64 windows-x64-crt-printf; do
    echo "=== ${preset} ==="
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}"
  done
  # The Linux build's test runner drives each Windows build through Wine; the
  # test runner learns of Wine when the Linux build is configured.
  cmake --preset default >/dev/null
  for preset in windows-x86 windows-x64 windows-x64-crt-printf; do
    echo "=== ${preset} through Wine ==="
    ctest --preset "${preset}"
  done
fi

# The packages, unpacked and run as a user would.
bash tests/package-check.sh

linux_leg asan
linux_leg tsan
linux_leg fuzz
