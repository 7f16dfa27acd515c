#!/usr/bin/env bash
# Checks Markdown pages as a reader follows them: every link outside code
# (text and pictures, `[...](target)`) names a file that is there, and a
# `#part` of a page names one of its headings, as GitHub makes anchors of
# them. The pages after --packaged are read in a package too, the one that
# --package names (an unpacked package or an install prefix), so they must
# not send the reader into a build tree (`build/...`), which a package lacks,
# nor name in backticks a path that its reader does not have: each path a
# page names must be in the package (as the end of one of its paths, wherever
# the package's layout puts the folder: `tools/plot-if` is
# share/receivertechniques/tools/plot-if in the .tar.gz), or be made by the
# page's own commands (`out/` after `mkdir -p out`), or lie outside it (an
# absolute path, under ~ or under a `$` variable of the guide's set-up). The
# developer pages, about the sources, are exempt from both.
#
# bash tests/docs-links.sh [FILE...] [--package FOLDER --packaged FILE...]
# Prints one line per fault and exits 1 if there is any.
# bash tests/docs-links.sh --developer-pages: names the developer pages.
set -euo pipefail

# The pages about the sources and their builds, for contributors.
developer_pages=" layout.md bench.md windows.md testing.md releases.md "
if [[ ${1:-} == --developer-pages ]]; then
  echo ${developer_pages}
  exit 0
fi

# anchors <page>: the page's anchors, one a line: each heading lowercased,
# without its punctuation, spaces as hyphens, a repeated one with -1, -2, ...
anchors() {
  awk '
    /^```/ { fenced = !fenced; next }
    fenced || !/^#+ / { next }
    {
      text = $0
      sub(/^#+ +/, "", text); sub(/ +#*$/, "", text)
      text = tolower(text)
      gsub(/[^a-z0-9 _\200-\377-]/, "", text)
      gsub(/ /, "-", text)
      anchor = text
      if (seen[text]++) anchor = text "-" (seen[text] - 1)
      print anchor
    }
  ' "$1"
}

# links <page>: the targets of the page's links outside code.
links() {
  awk '
    /^```/ { fenced = !fenced; next }
    fenced { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^) ]+\)/)) {
        print substr(line, RSTART + 2, RLENGTH - 3)
        line = substr(line, RSTART + RLENGTH)
      }
    }
  ' "$1"
}

# paths <page>: the paths the page names in backticks outside its code
# blocks, one a line: a span that is one word of a file name's characters
# with a folder in it (`tools/plot-if`, `trace\`). A span with a space, `=`,
# `:` or `@` is a command, a message, a setting or a package's name; one that
# begins with a separator or holds `\n`, `\t` or `\r` is an absolute path or
# text with escapes; neither is checked, nor `~/...` and `$VARIABLE/...`.
paths() {
  awk '
    function spans(text) {
      while (match(text, /`[^`]+`/)) {
        span = substr(text, RSTART + 1, RLENGTH - 2)
        text = substr(text, RSTART + RLENGTH)
        if (span ~ /^[A-Za-z0-9_.-]+([\/\\][A-Za-z0-9_.-]*)+$/ && span !~ /\\[ntr]/) print span
      }
    }
    /^```/ { spans(paragraph); paragraph = ""; fenced = !fenced; next }
    fenced { next }
    { paragraph = paragraph " " $0 }
    END { spans(paragraph) }
  ' "$1"
}

# commands <page>: the text of the page's code blocks.
commands() {
  awk '/^```/ { fenced = !fenced; next } fenced' "$1"
}

# held <path>: whether the package holds the path, as the end of one of its
# own (a folder's with a / at its end).
held() {
  awk -v path="$1" '
    $0 == path || (length($0) > length(path) && substr($0, length($0) - length(path)) == "/" path) { found = 1; exit }
    END { exit !found }
  ' <<<"${package_paths}"
}

# made_by_commands <page> <path>: whether the page's own commands name the
# path (a folder without its /), as a word of their own.
made_by_commands() {
  local word=${2%/} pattern
  pattern=$(sed 's/[.[\*^$]/\\&/g' <<<"${word}")
  commands "$1" | grep -qE "(^|[^A-Za-z0-9_./-])${pattern}([^A-Za-z0-9_.-]|$)"
}

faults=0
fault() {
  echo "$1: $2" >&2
  faults=$((faults + 1))
}

package=
if [[ ${1:-} == --package ]]; then
  package=${2:?--package needs a folder}
  shift 2
fi
package_paths=
if [[ -n ${package} ]]; then
  [[ -d ${package} ]] || { echo "${package}: no such package folder" >&2; exit 1; }
  package_paths=$(cd "${package}" && find . -mindepth 1 \( -type d -printf '%P\n%P/\n' -o -printf '%P\n' \))
fi

packaged=0
for page in "$@"; do
  if [[ ${page} == --packaged ]]; then
    [[ -n ${package} ]] || { echo "--packaged pages need --package FOLDER, to check their paths against" >&2; exit 1; }
    packaged=1
    continue
  fi
  [[ -f ${page} ]] || { fault "${page}" "no such page"; continue; }
  folder=$(dirname "${page}")
  while IFS= read -r target; do
    [[ ${target} == *://* || ${target} == mailto:* ]] && continue
    file=${target%%#*}
    part=
    [[ ${target} == *"#"* ]] && part=${target#*#}
    resolved=${page}
    [[ -z ${file} ]] || resolved="${folder}/${file}"
    if [[ ! -e ${resolved} ]]; then
      fault "${page}" "the link (${target}) names ${file}, which is not there"
    elif [[ -n ${part} ]] && ! anchors "${resolved}" | grep -qxF -- "${part}"; then
      fault "${page}" "the link (${target}) names #${part}, which ${resolved##*/} has no heading for"
    fi
  done < <(links "${page}")
  if ((packaged)) && [[ ${developer_pages} != *" ${page##*/} "* ]]; then
    while IFS= read -r line; do
      fault "${page}" "a build tree's path, which a package lacks: ${line}"
    done < <(grep -nE '(^|[^A-Za-z0-9_.-])build[/\\]' "${page}" || true)
    while IFS= read -r path; do
      normal=${path//\\//}
      held "${normal}" || made_by_commands "${page}" "${normal}" ||
        fault "${page}" "\`${path}\` names a path that the package lacks and the page's commands do not make"
    done < <(paths "${page}")
  fi
done
((faults == 0)) || { echo "${faults} fault(s) in the pages' links and paths" >&2; exit 1; }
