#!/usr/bin/env bash
# The path rule of docs-links.sh on a page of known cases, in a package of a
# few files: it must name exactly the paths that the package lacks and the
# page's commands do not make, and let the rest pass.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d "${TMPDIR:-/tmp}/docs-links-test.XXXXXX")
trap 'rm -rf "${work}"' EXIT
package=${work}/package
mkdir -p "${package}/share/app/tools" "${package}/share/doc/app/docs" "${package}/lib/app/trace"
touch "${package}/share/app/tools/plot-if"
page=${package}/share/doc/app/docs/page.md
cat >"${page}" <<'PAGE'
Held, wherever the layout puts them: `tools/plot-if`, `share/app/tools/`,
`lib/app/trace`, `trace\`, `docs/page.md`.
Made by the commands below: `out/`, `out/lines.txt`.
Outside the package: `/dev/null`, `~/radio/x`, `$SIMULATOR/vkq210api.dll`, `C:\radio\`.
Not paths: `tools`, `in\nput`, `\x1b`, `plot-if: can't write x/y.png`, `VKSIM_X=a/b`,
`@scope/name`, `a span over
two/lines`.
Lacking: `common/`, `.ci/run`, `tools/tests/`, `ols/plot-if`, `plot-if/x`,
`tools\plot-sweep`, `out/other.txt`.

```sh
mkdir -p out && tablesweep > out/lines.txt
```
PAGE
code=0
bash tests/docs-links.sh --package "${package}" --packaged "${page}" 2>"${work}/faults" || code=$?
found=$(grep -o '^[^:]*: `[^`]*`' "${work}/faults" | sed 's/^[^`]*`//; s/`$//' | tr '\n' ' ')
expected='common/ .ci/run tools/tests/ ols/plot-if plot-if/x tools\plot-sweep out/other.txt '
if [[ ${code} != 1 || ${found} != "${expected}" ]]; then
  echo "docs-links.sh (exit ${code}) named: ${found}" >&2
  echo "expected: ${expected}" >&2
  cat "${work}/faults" >&2
  exit 1
fi
echo "docs-links.sh names the seven lacking paths and passes the rest"
