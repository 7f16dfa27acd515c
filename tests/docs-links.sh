#!/usr/bin/env bash
# Checks Markdown pages as a reader follows them: every link outside code
# (text and pictures, `[...](target)`) names a file that is there, and a
# `#part` of a page names one of its headings, as GitHub makes anchors of
# them. The pages after --packaged are read in a package too, so they must not
# send the reader into a build tree (`build/...`), which a package lacks;
# the developer pages, about the sources, are exempt.
#
# bash tests/docs-links.sh [FILE...] [--packaged FILE...]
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

faults=0
fault() {
  echo "$1: $2" >&2
  faults=$((faults + 1))
}

packaged=0
for page in "$@"; do
  if [[ ${page} == --packaged ]]; then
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
  fi
done
((faults == 0)) || { echo "${faults} fault(s) in the pages' links and paths" >&2; exit 1; }
