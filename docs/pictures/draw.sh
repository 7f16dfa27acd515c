#!/usr/bin/env bash
# Draws every picture of the pages (docs/*.png) with the tools as they are,
# each from an input that is the same every time, so that a second drawing
# is the same picture: the two sweeps from the simulated receiver (the same
# settings give the same run), ifrecord.png from the first 1,280,000 bytes
# of a default recording (how far a recording runs past them is the stop's
# timing), and the three timelines and ifrecord's timeline page (in Chromium,
# headless) from the traces kept beside this script (a fresh trace's times
# differ run to run). The tools' tests draw them
# again and hold docs/*.png to them (tools/tests/test_pictures.py).
#
# bash docs/pictures/draw.sh [-o FOLDER] [--bin FOLDER]
# bash docs/pictures/draw.sh --traces FOLDER [--bin FOLDER]
#   -o FOLDER       where the pictures go (default: docs)
#   --bin FOLDER    the built programs and vktrace (default: build/default/bin)
#   --traces FOLDER draws nothing: lays the kept traces out in FOLDER as the
#                   tracing page's commands leave theirs, for the commands
#                   that read them (tools/tests/test_page_examples.py)
#
# Programs and tools run in a temporary folder with an environment of their
# own: no VKSIM_ or VKTRACE_ setting, no LD_LIBRARY_PATH and no matplotlib
# settings of the user's reach them. The pictures are drawn under temporary
# names beside their targets and renamed there once all of them are drawn.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "${here}/../.." && pwd)

usage="usage: bash docs/pictures/draw.sh [-o FOLDER | --traces FOLDER] [--bin FOLDER]"
output=${top}/docs
traces=
bin=${top}/build/default/bin
while (($#)); do
  case $1 in
    -o) output=${2:?-o needs a folder}; shift 2 ;;
    --traces) traces=${2:?--traces needs a folder}; shift 2 ;;
    --bin) bin=${2:?--bin needs a folder}; shift 2 ;;
    *) echo "${usage}" >&2; exit 2 ;;
  esac
done
output=$(cd "${output}" && pwd)
bin=$(cd "${bin}" && pwd)
for program in tablesweep stepsweep ifrecord vktrace; do
  [[ -x ${bin}/${program} ]] || { echo "draw.sh: no ${program} in ${bin}: build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/draw-pictures.XXXXXX")
trap 'rm -rf "${work}"' EXIT
mkdir "${work}/matplotlib"

# run <name> <command...>: runs the command in the work folder, its standard
# error into <name>.err there; a failure shows that and ends the drawing.
run() {
  local name=$1
  shift
  (cd "${work}" && env -i PATH="${bin}:/usr/bin:/bin" LANG=C.UTF-8 HOME="${work}" \
     MPLCONFIGDIR="${work}/matplotlib" PYTHONDONTWRITEBYTECODE=1 "$@") 2>"${work}/${name}.err" || {
    echo "draw.sh: ${name} failed:" >&2
    cat "${work}/${name}.err" >&2
    exit 1
  }
}

# lay_out <folder>: the kept traces where the tracing page's commands put
# theirs, so that each is named as theirs: out/timeline/<program>/trace.txt,
# and stepsweep's two that the page compares with its own, out/fm-trace.txt
# and out/settled.txt. ifrecord's folder gets its recording, IF.pcm, and its
# trace's data file from it: the simulated stream's bytes that the trace
# handed out, its first ones, are the recording's.
lay_out() {
  local place=$1 program handed_out recorded
  for program in tablesweep stepsweep ifrecord; do
    mkdir -p "${place}/out/timeline/${program}"
    cp "${here}/trace-${program}.txt" "${place}/out/timeline/${program}/trace.txt"
  done
  cp "${here}/fm-trace.txt" "${here}/settled.txt" "${place}/out/"
  run ifrecord sh -c 'cd "$1" && ifrecord > /dev/null' sh "${place}/out/timeline/ifrecord"
  handed_out=$(sed -n 's/^.* CodecRead .* | delivered \([0-9]*\)$/\1/p' "${here}/trace-ifrecord.txt" | tail -1)
  recorded=$(stat -c %s "${place}/out/timeline/ifrecord/IF.pcm")
  ((recorded >= handed_out)) || {
    echo "draw.sh: the recording holds ${recorded} bytes, fewer than the ${handed_out} of ifrecord's trace" >&2
    exit 1
  }
  head -c "${handed_out}" "${place}/out/timeline/ifrecord/IF.pcm" >"${place}/out/timeline/ifrecord/trace.txt.data"
}

if [[ -n ${traces} ]]; then
  lay_out "$(cd "${traces}" && pwd)"
  exit 0
fi

drawn=$(mktemp -d "${output}/.pictures.XXXXXX")
trap 'rm -rf "${work}" "${drawn}"' EXIT

# The sweeps, as plotting.md says.
run tablesweep sh -c 'tablesweep > tablesweep.txt'
run stepsweep sh -c 'VKSIM_SETFREQ_FAIL_FREQS=90000000 VKSIM_GETSS_FAIL_FREQS=95900000 stepsweep > stepsweep.txt'
run plot-sweep "${top}/tools/plot-sweep" - -o "${drawn}/tablesweep.png" <"${work}/tablesweep.txt" >/dev/null
run plot-sweep "${top}/tools/plot-sweep" - -o "${drawn}/stepsweep.png" <"${work}/stepsweep.txt" >/dev/null

# The kept traces, and from ifrecord's recording its first 1,280,000 bytes,
# the 2.5 s that every recording holds.
lay_out "${work}"
head -c 1280000 "${work}/out/timeline/ifrecord/IF.pcm" >"${work}/IF.pcm"
run plot-if "${top}/tools/plot-if" IF.pcm -o "${drawn}/ifrecord.png" >/dev/null
for program in tablesweep stepsweep ifrecord; do
  run plot-trace "${top}/tools/plot-trace" "out/timeline/${program}/trace.txt" -o "${drawn}/trace-${program}.png" \
    >/dev/null
done

# ifrecord's timeline page as Chromium shows it, headless, as the tools'
# tests open it; without Chromium it is left as it is.
run vktrace vktrace timeline out/timeline/ifrecord/trace.txt -o timeline.html
if command -v chromium >/dev/null; then
  run chromium python3 "${top}/tools/tests/headless.py" screenshot timeline.html "${drawn}/timeline.png" 1400 440
else
  echo "draw.sh: no chromium (Debian: apt-get install chromium): timeline.png not drawn" >&2
fi

names=()
for picture in "${drawn}"/*.png; do
  names+=("${picture##*/}")
  mv -f "${picture}" "${output}/${picture##*/}"
done
echo "drew ${names[*]} into ${output}"
