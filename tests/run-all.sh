#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build, and its three
# programs under valgrind's memcheck; the 32-bit and 64-bit
# Windows builds, run through Wine (and the whole-lines test of a 64-bit one
# with the C runtime's own printf); the packages, unpacked and run as a user
# would (package-check.sh); then the Linux suite again under
# AddressSanitizer+UBSan and under ThreadSanitizer; and the fuzz targets, each
# for a bounded time. Ends with a summary over every leg (summarize.sh).
#
# A leg that fails fails the run, with a non-zero exit code at its end; the
# legs after it still run, but for those that need what failed: memcheck, the
# Wine legs and the package check need the default build, and each Wine leg
# its Windows build.
#
# The Windows legs need mingw-w64 and Wine. Where they are missing, CI fails;
# on a developer's machine the legs are skipped with a note on what to install.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/windows-tools.sh

# Each leg's JUnit file, from CTest (or from the package check), for the
# summary: "<leg>|<what it ran>|<file, "not run: reason" or "failed: reason">".
legs=()
# Every leg, in the order they run; one that the run never reached (it was
# cut short) is a row "not run" of the summary.
planned=(default memcheck windows-x86 windows-x64 windows-x64-crt-printf packages asan tsan fuzz)
# What runs now, for the reason of the legs left out if the run is cut short.
step=
# A leg that failed fails the run at its end; the legs after it still run.
failed=0
started=${SECONDS}
summary() {
  local code=$? leg ran
  ran=" ${legs[*]%%|*} "
  for leg in "${planned[@]}"; do
    [[ ${ran} == *" ${leg} "* ]] || legs+=("${leg}||not run: the run ended in ${step}")
  done
  # No Wine process outlives the run, also one that was cut short.
  if [[ -d build/default/wine-prefix ]] && command -v wineserver >/dev/null; then
    WINEPREFIX=${PWD}/build/default/wine-prefix sh tests/wine-server.sh stop || true
  fi
  if [[ -n ${step} ]]; then
    echo "=== summary: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s ==="
    bash tests/summarize.sh "${legs[@]}" || code=1
  fi
  ((code || !failed)) || code=1
  exit "${code}"
}
trap summary EXIT

# begin <step> [<header>]: says what runs now.
begin() {
  step=$1
  echo "=== ${2:-$1} ==="
}

# build <preset>: configures and builds the preset's tree.
build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1"
}

# leg_row <leg> <tree> <what it ran>: the leg's row of the summary, with a
# fresh path for its JUnit file ($file).
leg_row() {
  file="${PWD}/build/$2/test-results/$1.xml"
  mkdir -p "${file%/*}"
  rm -f "${file}"
  legs+=("$1|$3|${file}")
}

# leg_failed <leg> <what it ran> <reason>: a leg whose tests could not run
# counts as failed, with the reason in its row.
leg_failed() {
  legs+=("$1|$2|failed: $3")
  failed=1
}

# linux_leg <preset> <what it ran>: builds the preset and runs its tests.
# Whether the build failed is in build_failed.
declare -A build_failed=()
linux_leg() {
  local preset=$1 what=$2
  begin "${preset}"
  if ! build "${preset}"; then
    build_failed[${preset}]=1
    leg_failed "${preset}" "${what}" "its build failed (its output is above)"
    return
  fi
  leg_row "${preset}" "${preset}" "${what}"
  ctest --preset "${preset}" --output-junit "${file}" || failed=1
}

linux_leg default "the Linux build: unit, end-to-end and plotting tools' tests"

# The Windows builds and what their legs run. windows-x64-crt-printf has the C
# runtime's own printf, as a Visual Studio build would, for the whole-lines
# test.
windows_presets=(windows-x86 windows-x64 windows-x64-crt-printf)
declare -A windows_legs=(
  [windows-x86]="the 32-bit Windows build through Wine: its unit and end-to-end tests"
  [windows-x64]="the 64-bit Windows build through Wine: its unit and end-to-end tests"
  [windows-x64-crt-printf]="the 64-bit build with the C runtime's printf: the whole-lines test")

if [[ -n ${build_failed[default]:-} ]]; then
  # Memcheck, the Wine legs and the package check run the default build.
  for preset in memcheck "${windows_presets[@]}" packages; do
    legs+=("${preset}||not run: it needs the default build, which failed")
  done
else
  # The three programs under valgrind's memcheck, from the Linux build.
  begin memcheck
  leg_row memcheck default "the three programs under valgrind's memcheck, GetInfo filling nothing too"
  ctest --preset memcheck --output-junit "${file}" || failed=1

  if windows_legs_possible; then
    for preset in "${windows_presets[@]}"; do
      begin "the build of ${preset}" "${preset}"
      build "${preset}" || build_failed[${preset}]=1
    done
    # The Linux build's test runner drives each Windows build through Wine;
    # the test runner learns of Wine when the Linux build is configured.
    step="the default build's configure for Wine"
    wine_configured=yes
    cmake --preset default >/dev/null || wine_configured=
    for preset in "${windows_presets[@]}"; do
      if [[ -n ${build_failed[${preset}]:-} ]]; then
        leg_failed "${preset}" "${windows_legs[${preset}]}" "its build failed (its output is above)"
      elif [[ -z ${wine_configured} ]]; then
        leg_failed "${preset}" "${windows_legs[${preset}]}" "the default build's configure for Wine failed"
      else
        begin "${preset}" "${preset} through Wine"
        leg_row "${preset}" default "${windows_legs[${preset}]}"
        ctest --preset "${preset}" --output-junit "${file}" || failed=1
      fi
    done
  else
    for preset in "${windows_presets[@]}"; do
      legs+=("${preset}||not run: mingw-w64 or Wine is missing")
    done
  fi

  # The packages, unpacked and run as a user would.
  begin packages
  leg_row packages default "the package check: each package unpacked, its guide's commands run"
  PACKAGE_CHECK_JUNIT=${file} bash tests/package-check.sh || failed=1
fi

linux_leg asan "the Linux build's tests under AddressSanitizer+UBSan"
linux_leg tsan "the Linux build's tests under ThreadSanitizer"
linux_leg fuzz "the fuzz targets, each for a bounded time"
