#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build, and its three
# programs under valgrind's memcheck; the 32-bit and 64-bit
# Windows builds, run through Wine (and the whole-lines test of a 64-bit one
# with the C runtime's own printf); the packages, unpacked and run as a user
# would (package-check.sh); then the Linux suite again under
# AddressSanitizer+UBSan and under ThreadSanitizer; and the fuzz targets, each
# for a bounded time. Ends with a summary over every leg (summarize.sh), also
# when a leg fails, which ends the run.
#
# The Windows legs need mingw-w64 and Wine. Where they are missing, CI fails;
# on a developer's machine the legs are skipped with a note on what to install.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/windows-tools.sh

# Each leg's JUnit file, from CTest (or from the package check), for the
# summary: "<leg>|<what it ran>|<file>".
legs=()
# Every leg, in the order they run; one that a failure before it left out is a
# row "not run" of the summary.
planned=(default memcheck windows-x86 windows-x64 windows-x64-crt-printf packages asan tsan fuzz)
# What runs now, for the reason of the legs left out after a failure.
step=
started=${SECONDS}
summary() {
  local code=$? leg ran
  ran=" ${legs[*]%%|*} "
  for leg in "${planned[@]}"; do
    [[ ${ran} == *" ${leg} "* ]] || legs+=("${leg}||not run: the run ended when ${step} failed")
  done
  # No Wine process outlives the run, also one that was cut short.
  if [[ -d build/default/wine-prefix ]] && command -v wineserver >/dev/null; then
    WINEPREFIX=${PWD}/build/default/wine-prefix sh tests/wine-server.sh stop || true
  fi
  if [[ -n ${step} ]]; then
    echo "=== summary: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s ==="
    bash tests/summarize.sh "${legs[@]}"
  fi
  exit "${code}"
}
trap summary EXIT

# begin <step> [<header>]: says what runs now.
begin() {
  step=$1
  echo "=== ${2:-$1} ==="
}

# results <tree> <leg>: a fresh path for the leg's JUnit file.
results() {
  local file="${PWD}/build/$1/test-results/$2.xml"
  mkdir -p "${file%/*}"
  rm -f "${file}"
  echo "${file}"
}

linux_leg() {
  local preset=$1 what=$2 file
  begin "${preset}"
  file=$(results "${preset}" "${preset}")
  legs+=("${preset}|${what}|${file}")
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}" --output-junit "${file}"
}

linux_leg default "the Linux build: unit, end-to-end and plotting tools' tests"

# The three programs under valgrind's memcheck, from the Linux build.
begin memcheck
file=$(results default memcheck)
legs+=("memcheck|the three programs under valgrind's memcheck, GetInfo filling nothing too|${file}")
ctest --preset memcheck --output-junit "${file}"

# The Windows builds and what their legs run. windows-x64-crt-printf has the C
# runtime's own printf, as a Visual Studio build would, for the whole-lines
# test.
windows_presets=(windows-x86 windows-x64 windows-x64-crt-printf)
declare -A windows_legs=(
  [windows-x86]="the 32-bit Windows build through Wine: its unit and end-to-end tests"
  [windows-x64]="the 64-bit Windows build through Wine: its unit and end-to-end tests"
  [windows-x64-crt-printf]="the 64-bit build with the C runtime's printf: the whole-lines test")

if windows_legs_possible; then
  for preset in "${windows_presets[@]}"; do
    begin "the build of ${preset}" "${preset}"
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}"
  done
  # The Linux build's test runner drives each Windows build through Wine; the
  # test runner learns of Wine when the Linux build is configured.
  cmake --preset default >/dev/null
  for preset in "${windows_presets[@]}"; do
    begin "${preset}" "${preset} through Wine"
    file=$(results default "${preset}")
    legs+=("${preset}|${windows_legs[${preset}]}|${file}")
    ctest --preset "${preset}" --output-junit "${file}"
  done
else
  for preset in "${windows_presets[@]}"; do
    legs+=("${preset}||not run: mingw-w64 or Wine is missing")
  done
fi

# The packages, unpacked and run as a user would.
begin packages
file=$(results default packages)
legs+=("packages|the package check: each package unpacked, its guide's commands run|${file}")
PACKAGE_CHECK_JUNIT=${file} bash tests/package-check.sh

linux_leg asan "the Linux build's tests under AddressSanitizer+UBSan"
linux_leg tsan "the Linux build's tests under ThreadSanitizer"
linux_leg fuzz "the fuzz targets, each for a bounded time"
