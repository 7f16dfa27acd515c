#!/usr/bin/env bash
# summarize.sh on small JUnit files of known cases, its whole output compared
# with what it must print: a green run (a Linux leg with a tool's pytest cases,
# two Wine legs sharing their skips, the package check, a leg not run) and a
# run with failures (a failed test and the log of its output, a fixture that
# failed and the tests it held back, tool runs that failed, a missing file, a
# failed build); then the green run again, which leaves no log of the failed
# one behind.
set -euo pipefail
cd "$(dirname "$0")/.."
summarize=${PWD}/tests/summarize.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/summarize-test.XXXXXX")
trap 'rm -rf "${work}"' EXIT
cd "${work}"
mkdir -p linux/test-results linux/tools wine/test-results
faults=0

# check <case> <expected output> <leg>...: summarize.sh's output must be the
# expected, whole.
check() {
  local name=$1 expected=$2
  shift 2
  bash "${summarize}" "$@" >"${name}.out" 2>&1 || { echo "${name}: summarize.sh failed" >&2; faults=$((faults + 1)); }
  if ! diff -u --label expected --label "${name}" <(printf '%s\n' "${expected}") "${name}.out" >&2; then
    faults=$((faults + 1))
  fi
}

# gtest_case <name> <status> [<reason of a skip, escaped>]: a testcase as
# CTest writes it of a GoogleTest test.
gtest_case() {
  local test=${1%%  #*}
  test=${test#wine-?.}
  echo "	<testcase name=\"$1\" classname=\"$1\" time=\"0.01\" status=\"$2\">"
  [[ $2 == notrun ]] && echo '		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>'
  echo '		<system-out>Running main() from ./googletest/src/gtest_main.cc'
  echo "Note: Google Test filter = ${test}"
  echo "[ RUN      ] ${test}"
  [[ $2 == notrun ]] && printf '%s\n' "/src/tests/e2e/Test.cpp:12: Skipped" "$3" "[  SKIPPED ] ${test} (0 ms)"
  [[ $2 == run ]] && echo "[       OK ] ${test} (0 ms)"
  echo '</system-out>'
  echo '	</testcase>'
}

# suite <file> <testcase>...: a CTest JUnit file of the testcases, with
# CTest's counts.
suite() {
  local file=$1 all
  shift
  all=$(printf '%s\n' "$@")
  { echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuite name=\"(empty)\" tests=\"$#\" failures=\"$(grep -c 'status="fail"' <<<"${all}")\"" \
         "disabled=\"$(grep -c 'status="disabled"' <<<"${all}")\" skipped=\"$(grep -c 'status="notrun"' <<<"${all}")\"" \
         'hostname="" time="1">'
    echo "${all}"
    echo '</testsuite>'; } >"${file}"
}

# wine_leg <x>: a Wine leg's tests, named wine-<x>.<test>, with its skips.
wine_leg() {
  local streams=() stream
  for stream in Input Output Error All; do
    streams+=("$(gtest_case "wine-$1.Programs/ClosedStreams.NoFileTakesTheirPlace/${stream}  # GetParam() = ${stream}" notrun \
      "Wine opens files of its own into a closed descriptor before the program starts &amp; &lt;no&gt; program can mend that")")
  done
  suite "wine/test-results/wine-$1.xml" \
    '	<testcase name="wine.server.start" classname="wine.server.start" time="1" status="run">
		<system-out></system-out>
	</testcase>' \
    "$(gtest_case "wine-$1.Programs/Runs.Whole/TableSweep  # GetParam() = TableSweep" run)" \
    "$(gtest_case "wine-$1.Signals/StopRequest.StopsTheScan/SIGINT  # GetParam() = 2" run)" \
    "$(gtest_case "wine-$1.Signals/StopRequest.StopsTheScan/SIGTERM  # GetParam() = 15" notrun "no such request on Windows")" \
    "$(gtest_case "wine-$1.Signals/StopRequest.StopsTheScan/SIGHUP  # GetParam() = 1" notrun "no such request on Windows")" \
    "${streams[@]}"
}

# The green run.
suite linux/test-results/linux.xml \
  "$(gtest_case Frame.RunsSetUp run)" \
  "$(gtest_case "Programs/AcrossBuilds.Replays/TableSweep  # GetParam() = TableSweep" notrun "for the Windows legs, which have both builds")" \
  "$(gtest_case "Programs/AcrossBuilds.Replays/IfRecord  # GetParam() = IfRecord" notrun "for the Windows legs, which have both builds")" \
  "$(gtest_case Diff.FindsAWindowsAndALinuxTraceAlike notrun "for the Windows legs, which have both builds")" \
  "	<testcase name=\"tools.plot_trace\" classname=\"tools.plot_trace\" time=\"2\" status=\"run\">
		<system-out>cases: ${work}/linux/tools/tools.plot_trace.xml
..s.                                                                     [100%]
</system-out>
	</testcase>" \
  "	<testcase name=\"tools.skipped\" classname=\"tools.skipped\" time=\"0\" status=\"notrun\">
		<skipped message=\"SKIP_RETURN_CODE=77\"/>
		<system-out>The tools' tests need python3 with numpy
</system-out>
	</testcase>"
printf '%s' '<?xml version="1.0" encoding="utf-8"?><testsuites><testsuite name="pytest" errors="0" failures="0" skipped="2" tests="5">' \
  '<testcase classname="tools.tests.test_plot_trace" name="test_events[a call]" time="0.1" />' \
  '<testcase classname="tools.tests.test_plot_trace" name="test_events[a level]" time="0.1" />' \
  '<testcase classname="tools.tests.test_plot_trace" name="test_opens_in_the_viewer[1.5 s]" time="0.0"><skipped type="pytest.skip" message="the viewer&apos;s engine is not installed">/src/tools/tests/test_plot_trace.py:40: skipped</skipped></testcase>' \
  '<testcase classname="tools.tests.test_plot_trace" name="test_opens_in_the_viewer[2 s]" time="0.0"><skipped type="pytest.skip" message="the viewer&apos;s engine is not installed">/src/tools/tests/test_plot_trace.py:40: skipped</skipped></testcase>' \
  '<testcase classname="tools.tests.test_plot_trace" name="test_timing" time="0.1" />' \
  '</testsuite></testsuites>' >linux/tools/tools.plot_trace.xml
wine_leg x
wine_leg y
cat >linux/test-results/packages.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="packages" tests="2" failures="0" disabled="0" skipped="1">
  <testcase name="packages.tarball" status="run"/>
  <testcase name="packages.windows-x86" status="notrun"><skipped message="mingw-w64 or Wine is missing"/></testcase>
</testsuite>
XML
green_legs=("linux|the Linux build|${work}/linux/test-results/linux.xml"
  "wine-x|Windows x through Wine|${work}/wine/test-results/wine-x.xml"
  "wine-y|Windows y through Wine|${work}/wine/test-results/wine-y.xml"
  "packages|the package check|${work}/linux/test-results/packages.xml"
  "fuzz||not run: clang is missing")
green=$(cat <<'TEXT'
leg                     passed  failed  skipped  what it ran
linux                        4       0        6  the Linux build
wine-x                       3       0        6  Windows x through Wine
wine-y                       3       0        6  Windows y through Wine
packages                     1       0        1  the package check
fuzz                         -       -        -  not run: clang is missing
skipped, by reason:
    3  for the Windows legs, which have both builds
       linux:
         Programs/AcrossBuilds.Replays/{TableSweep,IfRecord}
         Diff.FindsAWindowsAndALinuxTraceAlike
    2  the viewer's engine is not installed
       linux: tools.plot_trace::test_opens_in_the_viewer[{1.5 s,2 s}]
    1  The tools' tests need python3 with numpy
       linux: tools.skipped
    4  no such request on Windows
       wine-x, wine-y: {wine-x,wine-y}.Signals/StopRequest.StopsTheScan/{SIGTERM,SIGHUP}
    8  Wine opens files of its own into a closed descriptor before the program starts & <no> program can mend that
       wine-x, wine-y: {wine-x,wine-y}.Programs/ClosedStreams.* (4)
    1  mingw-w64 or Wine is missing
       packages: packages.windows-x86
total: 11 passed, 0 failed, 19 skipped
TEXT
)
check green "${green}" "${green_legs[@]}"

# The run with failures, in the trees of the green run: its logs must go
# when the green run comes again.
cp linux/test-results/linux.xml green.xml
suite linux/test-results/linux.xml \
  "$(gtest_case Frame.RunsSetUp run)" \
  '	<testcase name="Frame.ClosesTheReceiver" classname="Frame.ClosesTheReceiver" time="0.01" status="fail">
		<failure message=""/>
		<system-out>[ RUN      ] Frame.ClosesTheReceiver
/src/tests/unit/FrameTest.cpp:40: Failure
Expected: calls &lt; 2 &amp;&amp; name == &quot;Close&quot;
[  FAILED  ] Frame.ClosesTheReceiver (0 ms)
</system-out>
	</testcase>' \
  '	<testcase name="Frame.Hangs" classname="Frame.Hangs" time="120" status="fail">
		<failure message=""/>
		<system-out></system-out>
	</testcase>' \
  "	<testcase name=\"tools.plot_if\" classname=\"tools.plot_if\" time=\"2\" status=\"fail\">
		<failure message=\"\"/>
		<system-out>cases: ${work}/linux/tools/tools.plot_if.xml
.F                                                                       [100%]
E   AssertionError: assert 3 == 2
</system-out>
	</testcase>" \
  "	<testcase name=\"tools.plot_sweep\" classname=\"tools.plot_sweep\" time=\"2\" status=\"fail\">
		<failure message=\"\"/>
		<system-out>cases: ${work}/linux/tools/tools.plot_sweep.xml
..                                                                       [100%]
ResourceWarning: unclosed file
</system-out>
	</testcase>"
printf '%s' '<?xml version="1.0" encoding="utf-8"?><testsuites><testsuite name="pytest" errors="0" failures="1" skipped="0" tests="2">' \
  '<testcase classname="tools.tests.test_plot_if" name="test_levels" time="0.1" />' \
  '<testcase classname="tools.tests.test_plot_if" name="test_peaks" time="0.1"><failure message="AssertionError: assert 3 == 2&#10; +  where 3 = len(peaks) and peaks = [600000, 600200, 600400, 600600, 600800, 601000, 601200, 601400, 601600, 601800, 602000, 602200, 602400, 602600, 602800, 603000, 603200, 603400, 603600, 603800]">def test_peaks(): ...</failure></testcase>' \
  '</testsuite></testsuites>' >linux/tools/tools.plot_if.xml
printf '%s' '<?xml version="1.0" encoding="utf-8"?><testsuites><testsuite name="pytest" errors="0" failures="0" skipped="0" tests="2">' \
  '<testcase classname="tools.tests.test_plot_sweep" name="test_a" time="0.1" />' \
  '<testcase classname="tools.tests.test_plot_sweep" name="test_b" time="0.1" />' \
  '</testsuite></testsuites>' >linux/tools/tools.plot_sweep.xml
held=()
for test in Programs/NoThread.Ends/TableSweep Programs/NoThread.Ends/IfRecord unit_tests; do
  held+=("	<testcase name=\"wine-z.${test}\" classname=\"wine-z.${test}\" time=\"0\" status=\"notrun\">
		<skipped message=\"Fixture dependency failed\"/>
		<system-out>Failed test dependencies: wine.server.start</system-out>
	</testcase>")
done
suite wine/test-results/wine-z.xml \
  '	<testcase name="wine.server.start" classname="wine.server.start" time="200" status="fail">
		<failure message=""/>
		<system-out>wineboot: the prefix took longer than 180 s
</system-out>
	</testcase>' \
  "${held[@]}" \
  '	<testcase name="wine-z.DISABLED_Old" classname="wine-z.DISABLED_Old" time="0" status="disabled">
		<system-out>Disabled</system-out>
	</testcase>'
failed=$(cat <<'TEXT'
leg                     passed  failed  skipped  what it ran
linux                        4       4        0  the Linux build
wine-z                       0       4        1  Windows z through Wine
wine-w                       0       1        0  Windows w through Wine; its build failed
asan                         0       1        0  the sanitized build; it ended before its tests ran
failed:
  linux: Frame.ClosesTheReceiver; its output: linux/test-results/failed/linux.Frame.ClosesTheReceiver.log
  linux: Frame.Hangs: it wrote no output
  linux: tools.plot_if::test_peaks: AssertionError: assert 3 == 2  +  where 3 = len(peaks) and peaks = [600000, 600200, 600400, 600600, 600800, 601000, 601200, 601400, 601600, 601800, 602000, 6...; its output: linux/test-results/failed/linux.tools.plot_if.log
  linux: tools.plot_sweep: the run failed, no case of it did; its output: linux/test-results/failed/linux.tools.plot_sweep.log
  wine-z: wine.server.start; its output: wine/test-results/failed/wine-z.wine.server.start.log
    3  not run: Failed test dependencies: wine.server.start
       wine-z:
         wine-z.Programs/NoThread.Ends/{TableSweep,IfRecord}
         wine-z.unit_tests
skipped, by reason:
    1  Disabled
       wine-z: wine-z.DISABLED_Old
total: 4 passed, 10 failed, 1 skipped
TEXT
)
check failed "${failed}" "linux|the Linux build|${work}/linux/test-results/linux.xml" \
  "wine-z|Windows z through Wine|${work}/wine/test-results/wine-z.xml" \
  "wine-w|Windows w through Wine|failed: its build failed" \
  "asan|the sanitized build|${work}/asan/test-results/asan.xml"

# Each failed test's output, whole and unescaped, in the log its row names.
logs=$(for log in linux/test-results/failed/*; do echo "== ${log##*/}"; cat "${log}"; done)
expected_logs=$(cat <<'TEXT'
== linux.Frame.ClosesTheReceiver.log
[ RUN      ] Frame.ClosesTheReceiver
/src/tests/unit/FrameTest.cpp:40: Failure
Expected: calls < 2 && name == "Close"
[  FAILED  ] Frame.ClosesTheReceiver (0 ms)
== linux.tools.plot_if.log
cases: WORK/linux/tools/tools.plot_if.xml
.F                                                                       [100%]
E   AssertionError: assert 3 == 2
== linux.tools.plot_sweep.log
cases: WORK/linux/tools/tools.plot_sweep.xml
..                                                                       [100%]
ResourceWarning: unclosed file
TEXT
)
if [[ ${logs//${work}/WORK} != "${expected_logs}" ]]; then
  diff -u --label expected --label logs <(echo "${expected_logs}") <(echo "${logs//${work}/WORK}") >&2 || true
  faults=$((faults + 1))
fi

mv green.xml linux/test-results/linux.xml
check green-again "${green}" "${green_legs[@]}"
if [[ -e linux/test-results/failed ]]; then
  echo "the failed run's logs stayed after a green run: $(ls linux/test-results/failed)" >&2
  faults=$((faults + 1))
fi

if ((faults)); then
  echo "summarize.sh: ${faults} case(s) differ, above" >&2
  exit 1
fi
echo "summarize.sh sums the green run and the run with failures as expected"
