#!/usr/bin/env bash
# Checks the release as a user takes it up: builds each package, unpacks it
# into an empty folder outside the build tree, checks what is in it, and runs
# each program from there the way the package's guide says, against the
# simulator it ships. Each run must write the same lines as the same program
# run from the Linux build tree, whose lines the end-to-end tests check. Every
# file the guide names must be in the package, and the guide's commands must
# work as written, its plotting tools drawing the package's own output. Every
# link of the guide and of the packaged pages must resolve in the package, and
# none of them may name a build tree's path or a path the package lacks
# (docs-links.sh); the .tar.gz has a README at its top naming the guide; the commands of
# the pages a user reads must work in the unpacked .tar.gz. The same for
# `cmake --install --strip` into a temporary prefix. On Windows every .exe and
# .dll must carry the version resource.
#
# Each package is one case of a JUnit file (PACKAGE_CHECK_JUNIT, by default
# build/default/test-results/packages.xml) for run-all.sh's summary.
#
# The Windows packages need mingw-w64 and Wine: where they are missing, CI
# (CI=true) fails; on a developer's machine they are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/windows-tools.sh
source_dir=${PWD}

# The simulator's settings are the user's; none may leak in from outside.
while read -r setting; do unset "${setting}"; done < <(compgen -e | grep '^VKSIM_' || true)

work=$(mktemp -d "${TMPDIR:-/tmp}/package-check.XXXXXX")
trap 'rm -rf "${work}"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The cases of the JUnit file, "<name>|<passed, failed or skipped>|<message>".
cases=()
begin_case() {
  case_name=$1
  case_failures=${failures}
}
end_case() {
  if ((failures > case_failures)); then
    cases+=("${case_name}|failed|$((failures - case_failures)) failure(s), above")
  else
    cases+=("${case_name}|passed|")
  fi
}
junit=${PACKAGE_CHECK_JUNIT:-${source_dir}/build/default/test-results/packages.xml}
write_junit() {
  local entry name status message skipped=0 failed=0
  for entry in "${cases[@]}"; do
    [[ ${entry} == *"|skipped|"* ]] && skipped=$((skipped + 1))
    [[ ${entry} == *"|failed|"* ]] && failed=$((failed + 1))
  done
  mkdir -p "${junit%/*}"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuite name=\"packages\" tests=\"${#cases[@]}\" failures=\"${failed}\" disabled=\"0\" skipped=\"${skipped}\">"
    for entry in "${cases[@]}"; do
      IFS='|' read -r name status message <<<"${entry}"
      message=$(sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g' <<<"${message}")
      case ${status} in
        passed) echo "  <testcase name=\"packages.${name}\" status=\"run\"/>" ;;
        failed) echo "  <testcase name=\"packages.${name}\" status=\"fail\"><failure message=\"${message}\"/></testcase>" ;;
        skipped) echo "  <testcase name=\"packages.${name}\" status=\"notrun\"><skipped message=\"${message}\"/></testcase>" ;;
      esac
    done
    echo '</testsuite>'
  } >"${junit}"
}

# Debian's python3 with what the plotting tools need; without it the tools'
# commands of the guides are left out, with a note (in CI it is a failure).
if /usr/bin/python3 -c 'import numpy, matplotlib' 2>/dev/null; then
  tools_python=/usr/bin/python3
else
  tools_python=
  note="the plotting tools need /usr/bin/python3 with numpy and matplotlib"
  [[ ${CI:-} != true ]] || { echo "${note}" >&2; exit 1; }
  echo "note: ${note}; the guides' commands that run them are left out" >&2
fi

# without_tools <script>: the script's commands without the plotting tools: a
# tool run after a program ("stepsweep > fm.txt && plot-sweep fm.txt") goes
# and the program's part stays; a line that is the tool's alone goes whole.
without_tools() {
  sed -E -i -e 's/ *&& *[^ ]*plot-[a-z]+[^)]*//' -e '/plot-[a-z]/d' "$1"
}

programs=(tablesweep stepsweep ifrecord)
declare -A library=([tablesweep]=vkq210api.dll [stepsweep]=vkq250api.dll [ifrecord]=vkq210api.dll)
# Lines that every whole run of a program has: a pattern, how many lines
# match it, and how the first and the last of them begin.
declare -A pattern=(
  [tablesweep]=$'^Freq: [0-9]+\tRAW:[0-9]+$'
  [stepsweep]='^[0-9]+ - SS=-?[0-9]+ +RawSS=[0-9]+ +AGC=-?[0-9]+ +RSSI=-?[0-9]+$'
  [ifrecord]='^Codec streaming properly started!$')
declare -A matches=([tablesweep]=1001 [stepsweep]=1001 [ifrecord]=1)
declare -A first=([tablesweep]=$'Freq: 600000\t' [stepsweep]='88000000 - ' [ifrecord]='Codec')
declare -A last=([tablesweep]=$'Freq: 800000\t' [stepsweep]='108000000 - ' [ifrecord]='Codec')
recording_bytes=1280000

# run <name> <folder> <command...>: runs the command in the folder; its
# standard output goes to <name>.out (without the carriage returns of the
# Windows text stream), its standard error to <name>.err, its exit code to
# <name>.code, and an IF.pcm it leaves to <name>.pcm. A run that Wine's server
# dropped before the program wrote a thing (nothing on standard output, only
# Wine's own "wine client error" on standard error) is Wine's failure, not the
# program's: it runs once more, with a note.
run() {
  local name=$1 folder=$2
  shift 2
  local code attempt
  for attempt in 1 2; do
    code=0
    rm -f "${folder}/IF.pcm"
    (cd "${folder}" && timeout 300 "$@") >"${name}.raw" 2>"${name}.err" || code=$?
    if ((attempt == 1)) && [[ ! -s "${name}.raw" && -s "${name}.err" ]] &&
       ! grep -qv '^wine client error:' "${name}.err"; then
      echo "note: ${name##*/}: Wine dropped the run before it began ($(head -1 "${name}.err")); it runs again" >&2
      continue
    fi
    break
  done
  tr -d '\r' <"${name}.raw" >"${name}.out"
  echo "${code}" >"${name}.code"
  if [[ -f "${folder}/IF.pcm" ]]; then mv "${folder}/IF.pcm" "${name}.pcm"; fi
}

# ended_orderly <name>: exit code 0 and nothing on standard error.
ended_orderly() {
  local name=$1
  [[ $(<"${name}.code") == 0 ]] || fail "${name##*/}: exit code $(<"${name}.code")"
  [[ ! -s "${name}.err" ]] || fail "${name##*/}: wrote to standard error: $(head -c 300 "${name}.err")"
}

# The build tree's run of each program, the yardstick. Its known lines make
# sure that it is a whole run, so that the same failure on both sides cannot
# pass.
reference_runs() {
  local program name lines
  mkdir -p "${work}/reference"
  for program in "${programs[@]}"; do
    name="${work}/reference/${program}"
    mkdir -p "${name}.dir"
    run "${name}" "${name}.dir" "${source_dir}/build/default/bin/${program}"
    ended_orderly "${name}"
    lines=$(grep -E "${pattern[${program}]}" "${name}.out" || true)
    [[ $(grep -c . <<<"${lines}") == "${matches[${program}]}" &&
       $(head -1 <<<"${lines}") == "${first[${program}]}"* &&
       $(tail -1 <<<"${lines}") == "${last[${program}]}"* &&
       $(tail -1 "${name}.out") == "The device is closed properly" ]] ||
      fail "reference run of ${program} is not a whole run: $(head -c 300 "${name}.out")"
  done
  [[ $(stat -c %s "${work}/reference/ifrecord.pcm" 2>/dev/null || echo 0) -ge ${recording_bytes} ]] ||
    fail "reference run of ifrecord recorded less than ${recording_bytes} bytes"
}

# like_reference <name> <program>: the run wrote what the build tree's run of
# the program wrote; an ifrecord run recorded as much, and the same bytes (the
# simulated stream is the same on every platform).
like_reference() {
  local name=$1 program=$2
  ended_orderly "${name}"
  cmp -s "${name}.out" "${work}/reference/${program}.out" ||
    fail "${name##*/}: its lines differ from the build tree's run:
$(diff "${work}/reference/${program}.out" "${name}.out" | head -6)"
  if [[ ${program} == ifrecord ]]; then
    [[ $(stat -c %s "${name}.pcm" 2>/dev/null || echo 0) -ge ${recording_bytes} ]] ||
      fail "${name##*/}: IF.pcm has less than ${recording_bytes} bytes"
    cmp -s -n "${recording_bytes}" "${name}.pcm" "${work}/reference/ifrecord.pcm" ||
      fail "${name##*/}: IF.pcm holds other bytes than the build tree's run recorded"
  fi
}

# planted <folder> <simulator folder>: a folder that holds both simulated
# libraries, as a folder a program is started from may; prints it.
planted() {
  mkdir -p "$1"
  cp "$2"/vkq2[15]0api.dll "$1/"
  echo "$1"
}

# not_found <name> <program>: the run found no library and said so.
not_found() {
  local name=$1 program=$2 file=${library[${program}]}
  ended_orderly "${name}"
  [[ $(<"${name}.out") == "${file^^} not found !" ]] ||
    fail "${name##*/}: found a library where none should be: $(head -c 300 "${name}.out")"
}

# unpack <archive> <folder>: unpacks the archive into the empty folder; the
# one folder it holds is then ${unpacked}.
unpack() {
  local archive=$1 folder=$2
  mkdir -p "${folder}"
  (cd "${folder}" && cmake -E tar xf "${archive}")
  local top=("${folder}"/*)
  unpacked=${top[0]}
  [[ ${#top[@]} == 1 && -d ${unpacked} ]] || fail "${archive##*/} does not unpack into one folder"
}

# holds_only_release <folder>: nothing of the tests or the bench came along.
holds_only_release() {
  local stray
  stray=$(find "$1" \( -iname 'frameprobe*' -o -iname 'unit_tests*' -o -iname 'e2e_tests*' \
                       -o \( -iname '*bench*' ! -name bench.md \) -o -iname '*fixture*' -o -iname 'no-*' -o -iname '*.a' \
                       -o -iname '*.lib' \) -print)
  [[ -z ${stray} ]] || fail "$1 holds what is not part of a release: ${stray}"
}

# simulator_apart <program folder> <simulator folder>: the two simulated
# libraries in their folder, and none beside the programs.
simulator_apart() {
  local programs_folder=$1 simulator_folder=$2 file beside
  for file in vkq210api.dll vkq250api.dll; do
    [[ -f "${simulator_folder}/${file}" ]] || fail "no ${file} in ${simulator_folder}"
  done
  beside=$(find "${programs_folder}" -maxdepth 1 -iname 'vkq*' -print)
  [[ -z ${beside} ]] || fail "a simulated library beside the programs: ${beside}"
}

# guide_session_holds <label> <session folder> <output>: what a session of
# the guide's commands leaves: a sweep as the build tree's stepsweep writes
# it, a recording, a trace that vktrace reads and its timeline page, and the
# tools' pictures of the package's output.
guide_session_holds() {
  local label=$1 session=$2 output=$3 file
  ! grep -q 'not found !' "${output}" || fail "${label}: a program of the guide found no library"
  if [[ -f "${session}/fm.txt" ]]; then
    tr -d '\r' <"${session}/fm.txt" | cmp -s - "${work}/reference/stepsweep.out" ||
      fail "${label}: the guide's fm.txt differs from the build tree's run of stepsweep"
  else
    fail "${label}: the guide's commands wrote no fm.txt"
  fi
  [[ $(stat -c %s "${session}/IF.pcm" 2>/dev/null || echo 0) -ge ${recording_bytes} ]] ||
    fail "${label}: the guide's ifrecord recorded less than ${recording_bytes} bytes"
  grep -q 'CloseRadioDevice .* -> 1' "${session}/trace.txt" 2>/dev/null ||
    fail "${label}: the guide's trace.txt holds no trace of a whole run"
  # vktrace, from the package, on that trace: its summary and its settings.
  grep -q '^T[0-9]*  *SetFreqPipelined  *1002 ' "${output}" ||
    fail "${label}: the guide's vktrace summary does not show the trace's calls"
  grep -qE '^(export VKSIM_TUNE_US=|set "VKSIM_TUNE_US=)[0-9]+' "${output}" ||
    fail "${label}: the guide's vktrace settings give no pace"
  head -c 15 "${session}/trace.html" 2>/dev/null | grep -q '^<!DOCTYPE html>' &&
    grep -q '"file":"trace.txt","lines":' "${session}/trace.html" ||
    fail "${label}: the guide's vktrace timeline wrote no page of trace.txt"
  if [[ -n ${tools_python} ]]; then
    for file in fm.png IF.png; do
      [[ $(head -c 8 "${session}/${file}" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
        fail "${label}: the guide's plotting tools drew no ${file}"
    done
  fi
}

# linux_guide <label> <package folder>: every file the guide names is in the
# package, and its shell blocks, run in order as written in a copy of the
# package's folder, work.
linux_guide() {
  local label=$1 top=$2 target
  local guide="${top}/share/doc/receivertechniques/README.md" session="${work}/${label}-guide"
  [[ -f ${guide} ]] || { fail "${label}: no guide"; return; }
  bash tests/docs-links.sh --package "${top}" --packaged "${guide}" "${guide%/*}"/docs/*.md 2>"${session}.links" ||
    fail "${label}: the guide's or the pages' links or paths do not hold in the package:
$(head -20 "${session}.links")"
  while read -r target; do
    [[ -e "${top}/${target}" ]] || fail "${label}: the guide names ${target}, which the package lacks"
  done < <(grep -oE '`(bin|lib|share)/[^` ]*`' "${guide}" | tr -d '`')
  awk '/^```sh$/ {inside = 1; next} /^```/ {inside = 0} inside' "${guide}" >"${session}.sh"
  [[ -s "${session}.sh" ]] || fail "${label}: the guide has no commands"
  [[ -n ${tools_python} ]] || without_tools "${session}.sh"
  cp -r "${top}" "${session}"
  (cd "${session}" && timeout 300 bash -e "${session}.sh") >"${session}.out" 2>"${session}.err" ||
    fail "${label}: the guide's commands failed: $(tail -c 300 "${session}.err")"
  [[ ! -s "${session}.err" ]] || fail "${label}: the guide's commands wrote to standard error: $(head -c 300 "${session}.err")"
  guide_session_holds "${label}" "${session}" "${session}.out"
}

# pages_commands <label> <package folder>: the commands of the pages a user
# reads (all but the developer pages), each page's shell blocks in order, in a
# copy of the package's folder, after the guide's set-up line for them. Each
# "&& echo same" of a page must have said so.
pages_commands() {
  local label=$1 top=$2 setup page name developer
  local session="${work}/${label}-pages"
  setup=$(awk '/^## The pages. commands/ {inside = 1} inside && /^export / {print; exit}' \
          "${top}/share/doc/receivertechniques/README.md")
  [[ -n ${setup} ]] || { fail "${label}: the guide does not set up the pages' commands"; return; }
  developer=$(bash tests/docs-links.sh --developer-pages)
  cp -r "${top}" "${session}"
  for page in "${top}"/share/doc/receivertechniques/docs/*.md; do
    name=${page##*/}
    [[ " ${developer} " != *" ${name} "* ]] || continue
    awk '/^```sh$/ {inside = 1; next} /^```/ {inside = 0} inside' "${page}" >"${session}-${name}.sh"
    [[ -s "${session}-${name}.sh" ]] || continue
    [[ -n ${tools_python} ]] || without_tools "${session}-${name}.sh"
    (cd "${session}" && eval "${setup}" && timeout 300 bash -e "${session}-${name}.sh") \
      >"${session}-${name}.out" 2>"${session}-${name}.err" ||
      fail "${label}: the commands of ${name} failed: $(tail -c 300 "${session}-${name}.err")"
    [[ $(grep -c 'echo same' "${session}-${name}.sh") == $(grep -cx same "${session}-${name}.out") ]] ||
      fail "${label}: a comparison of ${name} did not come out the same"
  done
}

# windows_guide <preset> <package folder>: the same for README.txt: the lines
# after "> " run in order in Wine's cmd, in a copy of the package's folder,
# but for the tools' "python tools\..." lines, which run afterwards on Linux.
windows_guide() {
  local preset=$1 top=$2 target
  local guide="${top}/README.txt" session="${work}/${preset}-guide"
  # Paths of the package's own, with a drive's paths and %CD%\ taken out.
  while read -r target; do
    [[ -e "${top}/${target//\\//}" ]] || fail "${preset}: README.txt names ${target}, which the package lacks"
  done < <(tr -d '\r' <"${guide}" | sed 's/[A-Za-z]:\\[^"]*//g; s/%[A-Z]*%\\//g' |
           grep -oE '[A-Za-z_][A-Za-z0-9_.-]*\\[A-Za-z0-9_.\\-]*' | sed 's/\.$//' | sort -u)
  tr -d '\r' <"${guide}" | sed -n 's/^  > //p' >"${session}.lines"
  [[ -s "${session}.lines" ]] || fail "${preset}: README.txt has no commands"
  { echo '@echo off'; grep -v '^python ' "${session}.lines"; } | sed 's/$/\r/' >"${session}.bat"
  cp -r "${top}" "${session}"
  cp "${session}.bat" "${session}/guide.bat"
  run "${session}" "${session}" "${wine_environment[@]}" wine cmd /c guide.bat
  ended_orderly "${session}"
  if [[ -f "${session}.pcm" ]]; then mv "${session}.pcm" "${session}/IF.pcm"; fi
  [[ ! -e "${session}/vkq250api.dll" ]] || fail "${preset}: the guide's tracer is left beside the programs"
  if [[ -n ${tools_python} ]]; then
    grep '^python ' "${session}.lines" | sed "s|^python |${tools_python} |; s|\\\\|/|g" >"${session}-tools.sh"
    (cd "${session}" && timeout 300 bash -e "${session}-tools.sh") >"${session}-tools.out" 2>"${session}-tools.err" ||
      fail "${preset}: the guide's tools failed: $(tail -c 300 "${session}-tools.err")"
  fi
  guide_session_holds "${preset}" "${session}" "${session}.out"
}

# top_readme <package folder>: the .tar.gz's README at its top names the
# guide, by a link that holds in the package.
top_readme() {
  local readme="$1/README.md"
  [[ -f ${readme} ]] || { fail "tarball: no README.md at its top to name the guide"; return; }
  grep -qF '](share/doc/receivertechniques/README.md)' "${readme}" ||
    fail "tarball: its README.md does not name the guide: $(head -c 300 "${readme}")"
  bash tests/docs-links.sh --package "$1" --packaged "${readme}" 2>"${work}/top-readme.links" ||
    fail "tarball: its README.md's links or paths do not hold in the package: $(head -5 "${work}/top-readme.links")"
}

# stripped <label> <file>: no symbol table, as the packages' files.
stripped() {
  ! readelf -S "$2" 2>/dev/null | grep -q '\.symtab' || fail "$1: ${2##*/} is not stripped"
}

# The Linux way, as the guide says: LD_LIBRARY_PATH names the simulator's
# folder. Without it the programs find no library, not even one in the folder
# they are started from.
linux_runs() {
  local label=$1 prefix=$2 simulator=$3 program
  holds_only_release "${prefix}"
  simulator_apart "${prefix}/bin" "${simulator}"
  mkdir -p "${work}/${label}"
  for program in "${programs[@]}"; do
    [[ -x "${prefix}/bin/${program}" ]] || fail "${label}: no ${program}"
    stripped "${label}" "${prefix}/bin/${program}"
    run "${work}/${label}/${program}" "${prefix}" env LD_LIBRARY_PATH="${simulator}" "bin/${program}"
    like_reference "${work}/${label}/${program}" "${program}"
  done
  local elsewhere
  elsewhere=$(planted "${work}/${label}/planted" "${simulator}")
  for program in tablesweep stepsweep; do
    run "${work}/${label}/${program}-alone" "${elsewhere}" "${prefix}/bin/${program}"
    not_found "${work}/${label}/${program}-alone" "${program}"
  done
  linux_guide "${label}" "${prefix}"
}

# version_resource_holds <windres> <file> <description begins>: the file's
# VERSIONINFO names the product, the version, the file and what it is.
version_resource_holds() {
  local windres=$1 file=$2 description=$3 resource numbers=${version//./, }
  resource=$("${windres}" -J coff -O rc -i "${file}" 2>&1) || return 1
  grep -qF "FILEVERSION ${numbers}, 0" <<<"${resource}" &&
    grep -qF "VALUE \"FileVersion\", \"${version}\"" <<<"${resource}" &&
    grep -qF "VALUE \"ProductVersion\", \"${version}\"" <<<"${resource}" &&
    grep -qF 'VALUE "ProductName", "Receiver techniques"' <<<"${resource}" &&
    grep -qF "VALUE \"OriginalFilename\", \"${file##*/}\"" <<<"${resource}" &&
    grep -qF "VALUE \"FileDescription\", \"${description}" <<<"${resource}"
}

# The Windows way, as the package's guide says, under Wine: simulator\ on
# PATH; or its DLLs copied beside the programs. Without either, no library,
# not even one in the folder a program is started from.
windows_package() {
  local preset=$1 windres=$2 program file
  local package="${source_dir}/build/${preset}/receivertechniques-${version}-${preset}.zip"
  [[ -f ${package} ]] || { fail "no ${package##*/}"; return; }
  unpack "${package}" "${work}/${preset}"
  local top=${unpacked}
  [[ -f "${top}/README.txt" && -f "${top}/docs/simulator.md" ]] || fail "${preset}: no README.txt or docs\\"
  bash tests/docs-links.sh --package "${top}" --packaged "${top}"/docs/*.md 2>"${work}/${preset}.links" ||
    fail "${preset}: the pages' links or paths do not hold in the package:
$(head -20 "${work}/${preset}.links")"
  ! tr -d '\r' <"${top}/README.txt" | grep -nE '(^|[^A-Za-z0-9_.-])build[/\\]' >"${work}/${preset}.paths" ||
    fail "${preset}: README.txt names a build tree's path, which the package lacks: $(head -3 "${work}/${preset}.paths")"
  holds_only_release "${top}"
  simulator_apart "${top}" "${top}/simulator"

  for program in "${programs[@]}"; do
    version_resource_holds "${windres}" "${top}/${program}.exe" "${program}: " ||
      fail "${preset}: ${program}.exe lacks its version resource"
  done
  for file in vkq210api.dll vkq250api.dll; do
    version_resource_holds "${windres}" "${top}/simulator/${file}" "Simulated VK-Q2" &&
      grep -qF "not the maker's library" <<<"$("${windres}" -J coff -O rc -i "${top}/simulator/${file}")" ||
      fail "${preset}: simulator\\${file} lacks its version resource, or does not say it is simulated"
  done
  # The check above must be able to fail: a program of the build without one.
  ! version_resource_holds "${windres}" "${source_dir}/build/${preset}/bin/frameprobe.exe" "" 2>/dev/null ||
    fail "${preset}: the version check passes a file without a version resource"

  local copied="${work}/${preset}-copied"
  cp -r "${top}" "${copied}"
  cp "${copied}"/simulator/*.dll "${copied}/" || fail "${preset}: nothing to copy from simulator\\"
  mkdir -p "${work}/${preset}-runs"
  for program in "${programs[@]}"; do
    local name="${work}/${preset}-runs/${program}"
    run "${name}-path" "${top}" "${wine_environment[@]}" WINEPATH="Z:${top//\//\\}\\simulator" \
      wine "${program}.exe"
    like_reference "${name}-path" "${program}"
    run "${name}-copied" "${copied}" "${wine_environment[@]}" wine "${program}.exe"
    like_reference "${name}-copied" "${program}"
  done
  local elsewhere
  elsewhere=$(planted "${work}/${preset}-planted" "${top}/simulator")
  for program in tablesweep stepsweep; do
    run "${work}/${preset}-runs/${program}-alone" "${elsewhere}" "${wine_environment[@]}" \
      wine "${top}/${program}.exe"
    not_found "${work}/${preset}-runs/${program}-alone" "${program}"
  done
  windows_guide "${preset}" "${top}"
}

started=${SECONDS}
echo "=== packages: default ==="
cmake --preset default >/dev/null
cmake --build --preset default
cpack --preset default >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/default/CMakeCache.txt)
begin_case build-tree-runs
reference_runs
end_case

platform="linux-$(uname -m)"
tarball="${source_dir}/build/default/receivertechniques-${version}-${platform}.tar.gz"
begin_case tarball
if [[ -f ${tarball} ]]; then
  unpack "${tarball}" "${work}/tarball"
  top_readme "${unpacked}"
  linux_runs tarball "${unpacked}" "${unpacked}/lib/receivertechniques/simulator"
  pages_commands tarball "${unpacked}"
else
  fail "no ${tarball##*/}"
fi
end_case
begin_case install
cmake --install build/default --prefix "${work}/prefix" --strip >/dev/null
[[ ! -e "${work}/prefix/README.md" ]] || fail "install: a README.md at the prefix's top, which is no package's folder"
linux_runs install "${work}/prefix" "${work}/prefix/lib/receivertechniques/simulator"
end_case

if windows_legs_possible; then
  # Quiet and unattended, in the prefix of the Linux build's Windows legs.
  wine_environment=(env WINEPREFIX="${source_dir}/build/default/wine-prefix" WINEDEBUG=-all
                    WINEDLLOVERRIDES=mscoree,mshtml=)
  # One Wine server for all the runs below (wine-server.sh says why).
  "${wine_environment[@]}" sh tests/wine-server.sh start
  trap '"${wine_environment[@]}" sh tests/wine-server.sh stop; rm -rf "${work}"' EXIT
  for leg in windows-x86:i686 windows-x64:x86_64; do
    preset=${leg%%:*}
    echo "=== packages: ${preset} ==="
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}"
    cpack --preset "${preset}" >/dev/null
    begin_case "${preset}"
    windows_package "${preset}" "${leg#*:}-w64-mingw32-windres"
    end_case
  done
else
  cases+=("windows-x86|skipped|mingw-w64 or Wine is missing" "windows-x64|skipped|mingw-w64 or Wine is missing")
fi

write_junit
if ((failures)); then
  echo "The package check failed: ${failures} failure(s)." >&2
  exit 1
fi
echo "The package check passed ($((SECONDS - started)) s)."
