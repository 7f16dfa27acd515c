# The tools the Windows legs need, for the scripts that run them (sourced).

# Prints each tool that is missing, one a line.
windows_tools_missing() {
  local tool
  for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix \
              i686-w64-mingw32-windres x86_64-w64-mingw32-windres wine wineboot wineserver; do
    command -v "${tool}" >/dev/null || echo "${tool}"
  done
}

# Whether the Windows legs can run. Where a tool is missing, CI (CI=true)
# fails; on a developer's machine the legs are skipped with a note on what to
# install.
windows_legs_possible() {
  local missing
  missing=$(windows_tools_missing)
  [[ -z "${missing}" ]] && return 0
  echo "The Windows legs need: ${missing//$'\n'/ }" >&2
  echo "Install them (and what else the suite needs) with: bash tests/install-needs.sh" >&2
  if [[ "${CI:-}" == "true" ]]; then exit 1; fi
  echo "Skipping the Windows legs." >&2
  return 1
}
