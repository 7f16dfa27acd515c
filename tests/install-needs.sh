#!/usr/bin/env bash
# What the whole suite (tests/run-all.sh) needs on Debian, leg by leg, in one
# place: installs what is missing (through sudo where the user is not root),
# then the trace engine that plot-trace's tests open its JSON with, from npm,
# as the user into build/trace-viewer. Prints nothing when all is there.
#
# bash tests/install-needs.sh           install what is missing
# bash tests/install-needs.sh --list    print each leg's packages, one leg a line
set -euo pipefail
cd "$(dirname "$0")/.."

# "<leg>|<Debian packages>"; the Linux build's are the quick start's.
needs=(
  "build (every leg)|cmake ninja-build g++ googletest libgtest-dev libgmock-dev"
  "default: the plotting tools' tests|python3-numpy python3-matplotlib python3-pytest"
  "default: plot-trace's viewer tests|nodejs npm"
  "default: the timeline page's browser test, its picture|chromium"
  "memcheck|valgrind"
  "windows-x86, windows-x64, windows-x64-crt-printf, packages|g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386"
  "fuzz|clang libclang-rt-dev"
)
# The trace engine of the browsers' performance panel, and where the tests look for it.
engine=@paulirish/trace_engine@0.0.71
viewer=build/trace-viewer

if [[ ${1:-} == --list ]]; then
  for entry in "${needs[@]}"; do echo "${entry%%|*}: ${entry#*|}"; done
  echo "default: plot-trace's viewer tests: npm install --prefix ${viewer} ${engine}"
  exit 0
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
missing=()
for entry in "${needs[@]}"; do
  for package in ${entry#*|}; do
    # Node.js from elsewhere than Debian brings its own npm.
    [[ ${package} != npm ]] || ! command -v npm >/dev/null || continue
    [[ ${package} != nodejs ]] || ! command -v node >/dev/null || continue
    installed "${package}" || missing+=("${package}")
  done
done
if ((${#missing[@]})); then
  as_root=()
  ((EUID == 0)) || as_root=(sudo)
  echo "Installing ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive sh -c \
    'apt-get update -qq && apt-get install -y -qq "$@" >/dev/null' sh "${missing[@]}"
fi

[[ -d ${viewer}/node_modules/@paulirish/trace_engine ]] ||
  npm install --prefix "${viewer}" --no-audit --no-fund --loglevel=error "${engine}" >/dev/null
