#!/usr/bin/env bash
# Sums the JUnit files of the legs of run-all.sh into one summary: a row per
# leg with what it ran, the failed tests, the skipped ones with their reasons,
# and a last line "total: N passed, N failed, N skipped" over every leg.
#
# bash tests/summarize.sh <leg>|<what it ran>|<JUnit file or "not run: reason"> ...
# A leg whose file is missing (its build failed, say) counts as one failure.
set -euo pipefail

# failed_cases <file>: the name of each failed test.
failed_cases() {
  grep -o '<testcase name="[^"]*"[^>]*status="fail"' "$1" | sed 's/^<testcase name="//; s/".*//; s/  # GetParam().*//' |
    sed "s/&quot;/\"/g; s/&apos;/'/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g"
}

# skipped_cases <file>: "<test>: <reason>" for each skipped test. The reason
# is the line after GoogleTest's "Skipped", else the test's first line of
# output, else CTest's own word for it.
skipped_cases() {
  awk '
    function unescape(text) {
      gsub(/&quot;/, "\"", text); gsub(/&apos;/, "\047", text)
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    function flush() {
      if (name != "") print unescape(name) ": " unescape(reason != "" ? reason : first != "" ? first : message)
      name = ""
    }
    /<testcase / {
      flush()
      if ($0 ~ /status="(notrun|disabled)"/) {
        name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
        sub(/  # GetParam\(\).*/, "", name)
        reason = first = message = ""; output = after_skipped = 0
      }
      next
    }
    name == "" { next }
    /<skipped message="/ { message = $0; sub(/.*<skipped message="/, "", message); sub(/".*/, "", message); next }
    /<system-out>/ { output = 1; sub(/.*<system-out>/, "") }
    /<\/system-out>/ { output = 0; sub(/<\/system-out>.*/, ""); if ($0 == "") next }
    output || /<\/system-out>/ {
      if (after_skipped && reason == "") reason = $0
      after_skipped = /: Skipped$/
      if (first == "" && $0 != "" && $0 !~ /^Running main\(\)/ && $0 !~ /^Note: Google Test filter/ && $0 !~ /^\[/) first = $0
    }
    END { flush() }
  ' "$1"
}

# tool_runs <file>: "<test>|<status>|<JUnit file>" for each test that ran a
# tool's own test run (pytest) and named the JUnit file of its cases on its
# first line ("cases: <file>"); the file is there only if that run wrote it.
tool_runs() {
  awk '
    /<testcase / {
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
      status = $0; sub(/.*status="/, "", status); sub(/".*/, "", status)
    }
    /<system-out>cases: / {
      file = $0; sub(/.*<system-out>cases: /, "", file)
      print name "|" status "|" file
    }
  ' "$1"
}

# pytest_cases <file> <failed or skipped>: "<test>: <reason>" for each such
# case of a pytest JUnit file (an error counts as failed).
pytest_cases() {
  awk -v wanted="$2" '
    function unescape(text) {
      gsub(/&quot;/, "\"", text); gsub(/&apos;/, "\047", text); gsub(/&#10;/, " ", text)
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    BEGIN { RS = "<testcase " }
    NR > 1 {
      name = $0; sub(/^[^>]*name="/, "", name); sub(/".*/, "", name)
      kind = wanted == "skipped" ? "skipped" : "(failure|error)"
      if (match($0, "<" kind " [^>]*message=\"[^\"]*\"")) {
        reason = substr($0, RSTART, RLENGTH); sub(/.*message="/, "", reason); sub(/"$/, "", reason)
        print unescape(name) ": " unescape(reason)
      } else if (wanted != "skipped" && $0 ~ /<(failure|error)[ >]/) {
        print unescape(name)
      }
    }
  ' "$1"
}

# attribute <name> <file>: the test suite's count of that name.
attribute() {
  grep -m1 -o "$1=\"[0-9]*\"" "$2" | tr -dc 0-9
}

total_passed=0 total_failed=0 total_skipped=0
rows=() failed_tests=() skipped=()
for leg in "$@"; do
  IFS='|' read -r name what file <<<"${leg}"
  if [[ ${file} == "not run: "* ]]; then
    rows+=("$(printf '%-22s %7s %7s %8s  %s' "${name}" - - - "${file}")")
    continue
  fi
  if [[ ! -s ${file} ]]; then
    rows+=("$(printf '%-22s %7s %7s %8s  %s' "${name}" 0 1 0 "${what}; it ended before its tests ran")")
    total_failed=$((total_failed + 1))
    continue
  fi
  tests=$(attribute tests "${file}")
  failed=$(attribute failures "${file}")
  skips=$(( $(attribute skipped "${file}") + $(attribute disabled "${file}") ))
  passed=$((tests - failed - skips))
  # A tool's test run counts case by case, from its own JUnit file, in place
  # of the one test that ran it; a failure its cases do not show stays one.
  expanded=()
  while IFS='|' read -r test status cases; do
    [[ -s ${cases} ]] || continue
    expanded+=("${test}")
    case_failed=$(( $(attribute failures "${cases}") + $(attribute errors "${cases}") ))
    case_skipped=$(attribute skipped "${cases}")
    if [[ ${status} == fail ]]; then
      failed=$((failed - 1))
      if ((case_failed == 0)); then
        case_failed=1
        failed_tests+=("  ${name}: ${test}: the run failed, no case of it did")
      fi
    else
      passed=$((passed - 1))
    fi
    passed=$((passed + $(attribute tests "${cases}") - case_failed - case_skipped))
    failed=$((failed + case_failed))
    skips=$((skips + case_skipped))
    while IFS= read -r line; do failed_tests+=("  ${name}: ${test}: ${line}"); done < <(pytest_cases "${cases}" failed)
    while IFS= read -r line; do skipped+=("  ${name}: ${test}: ${line}"); done < <(pytest_cases "${cases}" skipped)
  done < <(tool_runs "${file}")
  rows+=("$(printf '%-22s %7d %7d %8d  %s' "${name}" "${passed}" "${failed}" "${skips}" "${what}")")
  while IFS= read -r line; do
    [[ " ${expanded[*]} " == *" ${line} "* ]] || failed_tests+=("  ${name}: ${line}")
  done < <(failed_cases "${file}")
  while IFS= read -r line; do skipped+=("  ${name}: ${line}"); done < <(skipped_cases "${file}")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skips))
done

printf '%-22s %7s %7s %8s  %s\n' leg passed failed skipped "what it ran"
printf '%s\n' "${rows[@]}"
if ((${#failed_tests[@]})); then
  echo "failed:"
  printf '%s\n' "${failed_tests[@]}"
fi
if ((${#skipped[@]})); then
  echo "skipped:"
  printf '%s\n' "${skipped[@]}"
fi
echo "total: ${total_passed} passed, ${total_failed} failed, ${total_skipped} skipped"
