"""plot-trace: each kind of line the tracer writes, the lines it refuses as the
replay's reader does, the Trace Event file read back and opened by a real
consumer of the format, and the real traces of the three programs."""

import json
import os
import re
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest
from matplotlib import image

from conftest import BIN, TOOLS, assert_refused, load_tool, peak_memory, program_environment, run_tool

tool = load_tool("plot-trace")
common = load_tool("plot_common.py")

TRACER = Path(os.environ.get("RADIO_TRACE_DIR", BIN.parent / "trace"))
VIEWER = Path(os.environ.get("RADIO_TRACE_VIEWER", TOOLS.parent / "build" / "trace-viewer"))
LOADED = "0.000100 T7 | @Loaded /opt/vk-q250/vkq250api.dll"
OPEN = "0.000200 T7 | OpenRadioDevice 0 -> 7 | 140.7us"
INFO = ("bytes 2a0000000100000000000000004d3755534276312e3420564b2d513235302073696d0000000000000000"
        ' IdText "M7USBv1.4 VK-Q250 sim"')
SCAN = "0.001000 T7 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 77.8us"
START = "0.001000 T7 | CodecStart 7 ptr ptr -> 1 | 4.1us | callback wrapped"


def trace_text(*lines):
    return "".join(line + "\n" for line in lines)


def plot(folder, text, *arguments):
    """The tool on a trace of these lines, its JSON read back."""
    trace = folder / "trace.txt"
    trace.write_bytes(text if isinstance(text, bytes) else text.encode())
    result = run_tool("plot-trace", trace, "-o", folder / "trace.png", "--json", folder / "trace.json", *arguments)
    assert result.returncode == 0, result.stderr
    return result, json.loads((folder / "trace.json").read_text())["traceEvents"]


def summary(stdout):
    """Where the time went: (thread, entry point) -> (calls, seconds, longest µs, failed)."""
    rows = (line.split("\t") for line in stdout.decode().splitlines())
    return {(thread, name): (int(calls), float(seconds), float(longest), int(failed))
            for thread, name, calls, seconds, longest, failed in rows}


def drawn(events):
    """The events of the lines, less the names of threads and of the process."""
    return [{key: value for key, value in event.items() if key != "pid"} for event in events if event["ph"] != "M"]


def call(name, ts, dur, text, line, **more):
    args = {"call": text, "line": line}
    args.update(more)
    return {"ph": "X", "cat": "call", "name": name, "ts": ts, "dur": dur, "tid": 7, "args": args}


def instant(cat, name, ts, line, tid=7):
    return {"ph": "i", "s": "t", "cat": cat, "name": name, "ts": ts, "tid": tid, "args": {"line": line}}


# Each kind of line the tracer writes (trace/TraceLine.cpp, trace/Exports*.cpp,
# trace/MakerLibrary.cpp, trace/ScanWatch.cpp), after @Loaded: its lines and
# the events they become.
KINDS = {
    "a call": (["0.000300 T7 | SetPower 7 1 -> 1 | 0.8us"],
               [call("SetPower", 300, 0.8, "SetPower 7 1 -> 1", 2)]),
    "a failed call": (["0.000300 T7 | SetPower 7 1 -> 0 | 0.8us"],
                      [call("SetPower", 300, 0.8, "SetPower 7 1 -> 0", 2),
                       instant("failure", "SetPower 7 1 -> 0", 300, 2)]),
    "GetInfo's record": ([f"0.000300 T7 | GetInfo 7 ptr 42 -> 1 | 1.9us | {INFO}"],
                         [call("GetInfo", 300, 1.9, "GetInfo 7 ptr 42 -> 1", 2, extra=INFO)]),
    "GetInfo without a record": (["0.000300 T7 | GetInfo 7 null 0 -> 0 | 1.9us"],
                                 [call("GetInfo", 300, 1.9, "GetInfo 7 null 0 -> 0", 2)]),
    "a reading": (["0.000300 T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 203.4us | SS=-9 RawSS=3 RSSI=-116 AGC=30"],
                  [call("GetSSPipelined", 300, 203.4, "GetSSPipelined 7 ptr ptr ptr ptr -> 0", 2,
                        extra="SS=-9 RawSS=3 RSSI=-116 AGC=30")]),
    "a failed reading": (["0.000300 T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 4 | 203.4us"],
                         [call("GetSSPipelined", 300, 203.4, "GetSSPipelined 7 ptr ptr ptr ptr -> 4", 2),
                          instant("failure", "GetSSPipelined 7 ptr ptr ptr ptr -> 4", 300, 2)]),
    "a failed hand-over": (["0.000300 T7 | SetFreqPipelined 7 88060000 -1 3 -> -1 | 201.8us"],
                           [call("SetFreqPipelined", 300, 201.8, "SetFreqPipelined 7 88060000 -1 3 -> -1", 2),
                            instant("failure", "SetFreqPipelined 7 88060000 -1 3 -> -1", 300, 2)]),
    "levels of a block scan": ([SCAN, "0.002000 T9 | @ScanLevel 0 25", "0.003500 T9 | @ScanLevel 2 255"],
                               [call("BlockScan", 1000, 77.8, "BlockScan 7 ptr 3 256 1000000 0 0 -> 1", 2),
                                {"ph": "C", "name": "table filled", "ts": 2000, "tid": 9, "args": {"slots": 1}},
                                {"ph": "C", "name": "table filled", "ts": 3500, "tid": 9, "args": {"slots": 2}}]),
    "a scan whose levels were not traced": (
        [SCAN, "0.001100 T7 | @LevelsNotTraced no thread could be started to watch the table"],
        [call("BlockScan", 1000, 77.8, "BlockScan 7 ptr 3 256 1000000 0 0 -> 1", 2),
         instant("departure", "@LevelsNotTraced no thread could be started to watch the table", 1100, 3)]),
    "a callback and its reads": (
        [START, "0.027529 T8 | CodecRead 7 ptr 4096 -> 4096 | 391.7us | delivered 4096",
         "0.028350 T8 | CodecRead 7 ptr 4096 -> 0 | 0.3us | delivered 4096",
         "0.027518 T8 | @CodecCallback | 836.4us | result 0"],
        [call("CodecStart", 1000, 4.1, "CodecStart 7 ptr ptr -> 1", 2, extra="callback wrapped"),
         {"ph": "C", "name": "bytes delivered", "ts": 27920.7, "tid": 8, "args": {"bytes": 4096}},
         {**call("CodecRead", 27529, 391.7, "CodecRead 7 ptr 4096 -> 4096", 3, extra="delivered 4096"), "tid": 8},
         {"ph": "C", "name": "bytes delivered", "ts": 28350.3, "tid": 8, "args": {"bytes": 4096}},
         {**call("CodecRead", 28350, 0.3, "CodecRead 7 ptr 4096 -> 0", 4, extra="delivered 4096"), "tid": 8},
         {"ph": "X", "cat": "callback", "name": "@CodecCallback", "ts": 27518, "dur": 836.4, "tid": 8,
          "args": {"result": 0, "line": 5}}]),
    "a read of more than was asked": (
        [START, "0.027529 T8 | CodecRead 7 ptr 4096 -> 5000 | 391.7us | more than the 4096 bytes asked",
         "0.027518 T8 | @CodecCallback | 836.4us | result 0"],
        [call("CodecStart", 1000, 4.1, "CodecStart 7 ptr ptr -> 1", 2, extra="callback wrapped"),
         instant("departure", "CodecRead answered 5000, more than the 4096 bytes asked", 27920.7, 3, tid=8),
         {**call("CodecRead", 27529, 391.7, "CodecRead 7 ptr 4096 -> 5000", 3,
                 extra="more than the 4096 bytes asked"), "tid": 8},
         {"ph": "X", "cat": "callback", "name": "@CodecCallback", "ts": 27518, "dur": 836.4, "tid": 8,
          "args": {"result": 0, "line": 4}}]),
    "an entry point the library lacks": (["0.000300 T7 | @NotExported SetAGC", "0.000400 T7 | @Missing SetAGC 7 3 -> 0"],
                                         [instant("departure", "@NotExported SetAGC", 300, 2),
                                          instant("failure", "SetAGC 7 3 -> 0 (the library lacks SetAGC)", 400, 3)]),
    "the tracer unloaded": (["0.484137 T7 | @Unloaded"], [instant("tracer", "@Unloaded", 484137, 2)]),
    "a line ended as on Windows": (["0.000300 T7 | SetPower 7 1 -> 1 | 0.8us\r"],
                                   [call("SetPower", 300, 0.8, "SetPower 7 1 -> 1", 2)]),
}


@pytest.mark.parametrize("kind", KINDS)
def test_each_kind_of_line_becomes_its_events(kind, tmp_path):
    lines, expected = KINDS[kind]
    result, events = plot(tmp_path, trace_text(LOADED, *lines))
    assert drawn(events) == [instant("tracer", "@Loaded /opt/vk-q250/vkq250api.dll", 100, 1)] + expected
    # Nothing on standard error but the tool's own notes (no warning of the drawing's).
    assert all(line.startswith("plot-trace: ") for line in result.stderr.decode().splitlines())


def test_a_library_that_did_not_load_is_a_departure(tmp_path):
    reason = "VKTRACE_LIBRARY is not set; it names the maker's library by its full path"
    result, events = plot(tmp_path, trace_text(f"0.000050 T7 | @NotLoaded {reason}",
                                               "0.000060 T7 | @Missing OpenRadioDevice 0 -> 0"))
    assert drawn(events) == [instant("departure", f"@NotLoaded {reason}", 50, 1),
                             instant("failure", "OpenRadioDevice 0 -> 0 (the library lacks OpenRadioDevice)", 60, 2)]
    assert summary(result.stdout) == {("T7", "OpenRadioDevice"): (1, 0.0, 0.0, 1)}


def test_the_time_is_summed_by_thread_and_entry_point(tmp_path):
    result, _ = plot(tmp_path, trace_text(
        LOADED, OPEN, START,
        "0.000300 T7 | SetFreqPipelined 7 88000000 1 20 -> 0 | 4720.7us",
        "0.005263 T7 | SetFreqPipelined 7 88020000 0 3 -> 4 | 202.0us",
        "0.027529 T8 | CodecRead 7 ptr 4096 -> 4096 | 391.7us | delivered 4096",
        "0.027518 T8 | @CodecCallback | 836.4us | result 0"))
    assert summary(result.stdout) == {
        ("T7", "SetFreqPipelined"): (2, 0.004923, 4720.7, 1), ("T8", "@CodecCallback"): (1, 0.000836, 836.4, 0),
        ("T8", "CodecRead"): (1, 0.000392, 391.7, 0), ("T7", "OpenRadioDevice"): (1, 0.000141, 140.7, 0),
        ("T7", "CodecStart"): (1, 0.000004, 4.1, 0)}
    assert list(summary(result.stdout))[0] == ("T7", "SetFreqPipelined")  # the most time first
    assert result.stderr.decode() == ("plot-trace: 1 failed call, at 0.005263 s "
                                      "(SetFreqPipelined 7 88020000 0 3 -> 4)\n")


def test_the_entry_points_are_those_the_receiver_api_declares():
    header = (TOOLS.parent / "common" / "ReceiverApi.h").read_text()
    listed = re.search(r"#define RADIO_ENTRY_POINTS\(X\)(.*?)\n\n", header, re.S).group(1)
    declared = {}
    for name, result, arguments in re.findall(r"using (\w+)Fn = ([\w:]+)\(RADIO_CALL\*\)\(([^)]*)\)", header):
        kinds = "".join("P" if "*" in argument or "Callback" in argument else "S" if "int32_t" in argument
                        and "uint" not in argument else "N" for argument in arguments.split(","))
        declared[name] = (kinds + ("N" if name == "GetInfo" else ""), result == "std::int32_t")
    assert list(tool.ENTRY_POINTS) == re.findall(r"X\((\w+)\)", listed)
    assert {name: (entry.arguments, entry.signed) for name, entry in tool.ENTRY_POINTS.items()} == declared


# Lines the replay's reader refuses (simulator/TraceReader.cpp), and the
# reason each is refused with; replay=False where the tool's own rule is
# not the reader's (it reads a line at a time, and draws no more than one run).
BAD = "\x1b[2J"
REFUSED = {
    "not a line": ("hello", 1, "not a line of a trace", True),
    "no time": ("T7 | SetPower 7 1 -> 1 | 0.8us", 1,
                "not a line of a trace: it begins with neither a time nor a thread", True),
    "a time with a leading zero": ("00.000300 T7 | SetPower 7 1 -> 1 | 0.8us", 1,
                                   "not a line of a trace: it begins with neither a time nor a thread", True),
    "ten places of a second": ("0.0003000000 T7 | SetPower 7 1 -> 1 | 0.8us", 1,
                               "not a line of a trace: it begins with neither a time nor a thread", True),
    "a thread that is no number": ("0.000300 Tx | SetPower 7 1 -> 1 | 0.8us", 1,
                                   "not a line of a trace: it begins with neither a time nor a thread", True),
    "no duration": ("0.000300 T7 | SetPower 7 1 -> 1", 1, "a call without its duration", True),
    "a duration in ms": ("0.000300 T7 | SetPower 7 1 -> 1 | 0.8ms", 1,
                         "a duration that is not microseconds of at most 100 s", True),
    "a duration over 100 s": ("0.000300 T7 | SetPower 7 1 -> 1 | 100000000.1us", 1,
                              "a duration that is not microseconds of at most 100 s", True),
    "another entry point": ("0.000300 T7 | SetVolume 7 1 -> 1 | 0.8us", 1,
                            "no entry point of the receiver: SetVolume", True),
    "an escape in an entry point": (f"0.000300 T7 | SetVolume{BAD} 7 1 -> 1 | 0.8us", 1,
                                    "no entry point of the receiver: SetVolume\\x1b[2J", True),
    "a byte that is no text": (b"0.000300 T7 | Set\xffVolume 7 1 -> 1 | 0.8us", 1,
                               "no entry point of the receiver: Set\\xffVolume", True),
    "an argument short": ("0.000300 T7 | SetPower 7 -> 1 | 0.8us", 1,
                          "SetPower with other than its 2 arguments and a result", True),
    "a word for a number": ("0.000300 T7 | SetPower 7 on -> 1 | 0.8us", 1,
                            "SetPower with an argument it can't take: on", True),
    "a number for a pointer": ("0.000300 T7 | CodecRead 7 0 4096 -> 0 | 0.8us", 1,
                               "CodecRead with an argument it can't take: 0", True),
    "a sign on an unsigned": ("0.000300 T7 | SetPower 7 -1 -> 1 | 0.8us", 1,
                              "SetPower with an argument it can't take: -1", True),
    "minus zero": ("0.000300 T7 | SetFreqPipelined 7 88000000 0 3 -> -0 | 0.8us", 1,
                   "SetFreqPipelined with a result it can't give: -0", True),
    "a result beyond 32 bits": ("0.000300 T7 | SetPower 7 1 -> 4294967296 | 0.8us", 1,
                                "SetPower with a result it can't give: 4294967296", True),
    "more than a call": ("0.000300 T7 | SetPower 7 1 -> 1 | 0.8us | and more", 1,
                         "more than a call: and more", True),
    "a record cut short": ("0.000300 T7 | GetInfo 7 ptr 42 -> 1 | 1.9us | bytes 2a00", 1,
                           "GetInfo's record not as 42 bytes in hex", True),
    "a reading without its values": ("0.000300 T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 1.0us", 1,
                                     "a GetSSPipelined that succeeded without its four values", True),
    "a raw level beyond a byte": ("0.000300 T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 1.0us | "
                                  "SS=-9 RawSS=256 RSSI=-116 AGC=30", 1,
                                  "a GetSSPipelined that succeeded without its four values", True),
    "a read without its total": ("0.000300 T8 | CodecRead 7 ptr 4096 -> 4096 | 1.0us", 1,
                                 "a CodecRead without the bytes delivered", True),
    "a read of more than asked, unsaid": ("0.000300 T8 | CodecRead 7 ptr 10 -> 11 | 1.0us | delivered 11", 1,
                                          "a CodecRead of more than the size asked, without saying so", True),
    "a callback without its result": ("0.000300 T8 | @CodecCallback | 1.0us", 1,
                                      "a codec callback without its result", True),
    "a level beyond a byte": ("0.000300 T9 | @ScanLevel 1 256", 1,
                              "@ScanLevel without a slot and a level of 0 to 255", True),
    "another event": ("0.000300 T7 | @Hello world", 1, "not a line of the tracer's: @Hello", True),
    "@Unloaded with more": ("0.000300 T7 | @Unloaded now", 1, "not a line of the tracer's: @Unloaded", True),
    "@NotExported of another": ("0.000300 T7 | @NotExported SetVolume", 1, "@NotExported names no entry point", True),
    "@Missing of another": ("0.000300 T7 | @Missing SetVolume 7 -> 0", 1,
                            "no entry point of the receiver: SetVolume", True),
    "a last line cut short": ("0.000300 T7 | SetPower 7 1 -> 1 | 0.8us\n0.000400 T7 | SetAtten", 2,
                              "the last line is cut short", True),
    "a second run": (f"{LOADED}\n{OPEN}\n{LOADED}", 3, "a second run's @Loaded: one run is drawn at a time", False),
    "a read outside a callback": (f"{START}\n0.002000 T8 | CodecRead 7 ptr 4096 -> 0 | 0.3us | delivered 0\n"
                                  "0.003000 T7 | CodecStop 7 -> 1 | 15.3us", 2,
                                  "a CodecRead outside a codec callback", True),
    "a level before any scan": ("0.000300 T9 | @ScanLevel 1 25", 1, "a level before any BlockScan", True),
    "a level beyond the table": (f"{SCAN}\n0.002000 T9 | @ScanLevel 3 25", 2,
                                 "a level for a slot beyond the table of line 1", True),
    "a total that does not add up": (f"{START}\n0.002000 T8 | CodecRead 7 ptr 4096 -> 4096 | 0.3us | delivered 4096\n"
                                     "0.002500 T8 | CodecRead 7 ptr 4096 -> 4096 | 0.3us | delivered 9000", 3,
                                     "delivered 9000 where the reads before it come to 8192", False),
    "a first total that does not add up": (f"{START}\n0.002000 T8 | CodecRead 7 ptr 4096 -> 4096 | 0.3us | "
                                           "delivered 8192", 2,
                                           "delivered 8192 where the reads before it come to 4096", False),
    "a callback before any CodecStart": ("0.002000 T8 | @CodecCallback | 1.0us | result 0", 1,
                                         "a codec callback before any CodecStart", True),
}
# Lines the replay reads, after the refused ones' kin: not refused.
ACCEPTED = {
    "a level after a failed BlockScan": "0.001000 T7 | BlockScan 7 ptr 3 256 1000000 0 0 -> 0 | 77.8us\n"
                                        "0.002000 T9 | @ScanLevel 2 25",
    "a callback after a failed CodecStart": "0.001000 T7 | CodecStart 7 ptr ptr -> 0 | 4.1us | callback wrapped\n"
                                            "0.002000 T8 | @CodecCallback | 1.0us | result 0",
    "a read of nothing into no buffer": f"{START}\n0.002000 T8 | CodecRead 7 null 4096 -> 0 | 0.3us | delivered 0\n"
                                        "0.001900 T8 | @CodecCallback | 1.0us | result 0",
}


@pytest.mark.parametrize("case", ACCEPTED)
def test_what_the_replay_reads_is_drawn(case, tmp_path):
    plot(tmp_path, ACCEPTED[case] + "\n")



def write_case(trace, case):
    """The case's lines, each ended but the one cut short."""
    text = REFUSED[case][0]
    data = text if isinstance(text, bytes) else text.encode()
    trace.write_bytes(data if case == "a last line cut short" else data + b"\n")


@pytest.mark.parametrize("case", REFUSED)
def test_what_the_tracer_does_not_write_is_refused_in_one_line(case, tmp_path):
    _, line, reason, _ = REFUSED[case]
    trace = tmp_path / "trace.txt"
    write_case(trace, case)
    before = sorted(os.listdir(tmp_path))
    result = run_tool("plot-trace", trace, "--json", tmp_path / "trace.json", folder=tmp_path)
    assert_refused(result, f"plot-trace: {trace}: line {line}: {reason}", tmp_path, before)


def replay_reason(trace, folder):
    """The replay's reason for refusing the trace, escaped as the tool shows it."""
    result = subprocess.run([BIN / "stepsweep"], cwd=folder, capture_output=True, timeout=60,
                            env=program_environment({"VKSIM_REPLAY": str(trace)}))
    lines = result.stderr.decode("utf-8", "backslashreplace").splitlines()
    prefix = f"simulated vkq250api.dll: VKSIM_REPLAY={trace}: "
    assert len(lines) == 1 and lines[0].startswith(prefix), lines
    return common.printable(lines[0][len(prefix):])


@pytest.mark.parametrize("case", [case for case, (*_, replay) in REFUSED.items() if replay])
def test_the_replay_refuses_the_same_lines_for_the_same_reasons(case, tmp_path):
    _, line, reason, _ = REFUSED[case]
    trace = tmp_path / "trace.txt"
    write_case(trace, case)
    assert replay_reason(trace, tmp_path) == f"line {line}: {reason}"


def test_an_empty_trace_is_refused(tmp_path):
    trace = tmp_path / "trace.txt"
    trace.write_bytes(b"")
    result = run_tool("plot-trace", trace, folder=tmp_path)
    assert_refused(result, f"plot-trace: {trace} holds no line of a trace", tmp_path, ["trace.txt"])


def test_a_data_file_shorter_than_its_trace_is_refused(tmp_path):
    trace = tmp_path / "trace.txt"
    trace.write_text(trace_text(START, "0.002000 T8 | CodecRead 7 ptr 4096 -> 4096 | 0.3us | delivered 4096",
                                "0.002500 T8 | CodecRead 7 ptr 4096 -> 4096 | 0.3us | delivered 8192",
                                "0.001900 T8 | @CodecCallback | 1.0us | result 0"))
    (tmp_path / "trace.txt.data").write_bytes(bytes(5000))
    before = sorted(os.listdir(tmp_path))
    result = run_tool("plot-trace", trace, "--json", tmp_path / "trace.json", folder=tmp_path)
    assert_refused(result, f"plot-trace: {trace}: line 3: the data file {trace}.data holds 5000 bytes, "
                   "the trace has handed out 8192 by here", tmp_path, before)


def test_a_data_file_longer_than_its_trace_is_drawn_with_a_note(traces, tmp_path):
    folder, result = traces["ifrecord"]
    trace = tmp_path / "trace.txt"
    shutil.copy(folder / "trace.txt", trace)
    (tmp_path / "trace.txt.data").write_bytes((folder / "trace.txt.data").read_bytes() + b"more")
    longer = run_tool("plot-trace", trace, folder=tmp_path)
    assert longer.returncode == 0 and longer.stdout == result.stdout
    handed_out = (folder / "trace.txt.data").stat().st_size
    assert longer.stderr.decode().splitlines() == [
        f"plot-trace: the data file {trace}.data holds more than the {handed_out} bytes the trace handed out; "
        "the rest is not drawn"]


def test_a_call_is_shared_among_the_columns_it_covers():
    bins = tool.Bins()
    bins.span("call", 500, 2500)
    assert bins.width == 1000 and bins.rows["call"][:4].tolist() == [500, 1000, 500, 0]


def test_columns_keep_their_time_as_they_widen():
    bins = tool.Bins()
    rng = np.random.default_rng(26)
    starts = np.sort(rng.integers(0, 10 ** 9, 500))
    durations = rng.integers(1, 10 ** 7, 500)
    values = rng.integers(0, 10 ** 6, 500)
    for start, duration, value in zip(starts.tolist(), durations.tolist(), values.tolist()):
        bins.span("calls", start, start + duration)
        bins.set("latest", start, value)
    assert bins.width * tool.BINS > starts.max() + durations.max() - 1 >= bins.width * tool.BINS / 2
    assert bins.rows["calls"].sum() == durations.sum()
    # The latest value of each column is the last given in it, its range theirs.
    columns = starts // bins.width
    held = bins.held("latest", tool.BINS)
    low, high = bins.spread("latest", tool.BINS)
    for column in np.unique(columns):
        given = values[columns == column]
        assert (held[column], low[column], high[column]) == (given[-1], given.min(), given.max())
    assert np.isnan(held[:columns[0]]).all()


def test_a_long_trace_is_read_in_bounded_memory(tmp_path):
    """Ten times the lines, about the same memory: nothing is kept per line."""
    block = "".join(
        f"0.{t:06d} T7 | SetFreqPipelined 7 88000000 0 3 -> 0 | 202.0us\n"
        f"0.{t + 210:06d} T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 201.9us | SS=-8 RawSS=7 RSSI=-115 AGC=30\n"
        for t in range(1000, 401000, 420))
    megabytes = {}
    for lines in (100_000, 1_000_000):
        trace = tmp_path / f"{lines}.txt"
        with open(trace, "w") as written:
            written.write(LOADED + "\n")
            for _ in range(lines // block.count("\n")):
                written.write(block)  # times repeat: the tool needs no order
        code, megabytes[lines] = peak_memory("plot-trace", trace, "-o", tmp_path / "long.png",
                                             "--json", tmp_path / "long.json")
        assert code == 0
        trace.unlink()
    assert megabytes[1_000_000] < megabytes[100_000] + 20


# The real traces: each program run through the tracer over the simulated
# receiver, as docs/tracing.md shows.
PROGRAMS = {
    "tablesweep": ("vkq210api.dll", {}),
    "stepsweep": ("vkq250api.dll", {"VKSIM_SETFREQ_FAIL_FREQS": "90000000", "VKSIM_GETSS_FAIL_FREQS": "95900000"}),
    "ifrecord": ("vkq210api.dll", {}),
}


@pytest.fixture(scope="session")
def traces(tmp_path_factory):
    made = {}
    for program, (library, settings) in PROGRAMS.items():
        folder = tmp_path_factory.mktemp(program)
        shutil.copy(BIN / program, folder)
        shutil.copy(TRACER / library, folder)
        environment = program_environment({**settings, "VKTRACE_LIBRARY": str(BIN / library),
                                           "VKTRACE_JOURNAL": str(folder / "trace.txt")})
        subprocess.run([folder / program], cwd=folder, env=environment, stdout=subprocess.DEVNULL, check=True,
                       timeout=60)
        result = run_tool("plot-trace", folder / "trace.txt", "--json", folder / "trace.json", folder=folder)
        assert result.returncode == 0, result.stderr
        made[program] = folder, result
    return made


def calls_in(trace):
    """(thread, entry point) -> calls, counted from the trace's lines."""
    counted = {}
    for line in trace.read_text().splitlines():
        fields = line.split(" | ")
        if len(fields) > 2:
            key = ("T" + fields[0].split(" T")[1], fields[1].split(" ")[0])
            counted[key] = counted.get(key, 0) + 1
    return counted


@pytest.mark.parametrize("program", PROGRAMS)
def test_a_real_trace_is_drawn_and_summed(traces, program):
    folder, result = traces[program]
    pixels = image.imread(folder / "trace.png", format="png")
    assert pixels.shape[1] == 1200 and pixels.std() > 0
    assert {key: row[0] for key, row in summary(result.stdout).items()} == calls_in(folder / "trace.txt")
    events = json.loads((folder / "trace.json").read_text())["traceEvents"]
    assert sum(event["ph"] == "X" for event in events) == sum(calls_in(folder / "trace.txt").values())


def test_the_real_traces_show_their_scan_their_stream_and_their_failures(traces):
    def counters(program, name):
        events = json.loads((traces[program][0] / "trace.json").read_text())["traceEvents"]
        return [event["args"] for event in events if event["ph"] == "C" and event["name"] == name]

    assert [args["slots"] for args in counters("tablesweep", "table filled")] == list(range(1, 1002))
    delivered = [args["bytes"] for args in counters("ifrecord", "bytes delivered")]
    assert delivered == sorted(delivered) and delivered[-1] == (traces["ifrecord"][0] / "IF.pcm").stat().st_size
    events = json.loads((traces["stepsweep"][0] / "trace.json").read_text())["traceEvents"]
    assert [event["name"] for event in events if event["ph"] == "i" and event["cat"] == "failure"] == [
        "SetFreqPipelined 7 90000000 0 3 -> 4", "GetSSPipelined 7 ptr ptr ptr ptr -> 4"]
    assert traces["stepsweep"][1].stderr.decode().startswith("plot-trace: 2 failed calls")


def test_the_data_file_is_drawn_as_the_streams_level(traces):
    folder, _ = traces["ifrecord"]
    timeline = tool.Timeline(None, (open(folder / "trace.txt.data", "rb"), "data"))
    tool.read_trace(str(folder / "trace.txt"), timeline)
    samples = np.fromfile(folder / "IF.pcm", dtype="<i2").astype(float)
    assert timeline.bins.rows["samples"].sum() == len(samples)
    assert timeline.bins.rows["power"].sum() == pytest.approx(np.dot(samples, samples))
    figure = tool.draw(str(folder / "trace.txt"), timeline)
    labels = [text for axes in figure.axes for text in axes.get_legend_handles_labels()[1]]
    assert "the data file's level (RMS in dBFS, right)" in labels


# The documented fields of the Trace Event format, by phase.
FIELDS = {"X": {"name", "cat", "ph", "ts", "dur", "pid", "tid", "args"},
          "i": {"name", "cat", "ph", "ts", "pid", "tid", "s", "args"},
          "C": {"name", "ph", "ts", "pid", "tid", "args"},
          "M": {"name", "ph", "pid", "tid", "args"}}


@pytest.mark.parametrize("program", PROGRAMS)
def test_the_json_has_the_formats_documented_fields(traces, program):
    document = json.loads((traces[program][0] / "trace.json").read_text())
    assert document["displayTimeUnit"] == "ns"
    for event in document["traceEvents"]:
        assert set(event) == FIELDS[event["ph"]], event
        assert isinstance(event["name"], str) and isinstance(event["args"], dict)
        assert isinstance(event["pid"], int) and isinstance(event["tid"], int)
        if event["ph"] != "M":
            assert isinstance(event["ts"], (int, float)) and event["ts"] >= 0
        if event["ph"] == "X":
            assert isinstance(event["dur"], (int, float)) and event["dur"] >= 0
        if event["ph"] == "C":
            assert all(isinstance(value, (int, float)) for value in event["args"].values())
        if event["ph"] == "M":
            assert event["name"] in ("thread_name", "process_name") and isinstance(event["args"]["name"], str)
    threads = {event["tid"] for event in document["traceEvents"] if event["ph"] != "M"}
    assert threads <= {event["tid"] for event in document["traceEvents"] if event["name"] == "thread_name"}


def viewer_missing():
    if shutil.which("node") is None or not (VIEWER / "node_modules" / "@paulirish" / "trace_engine").is_dir():
        return (f"the trace engine of the browsers' performance panel is not installed in {VIEWER}: "
                f"npm install --prefix {VIEWER} @paulirish/trace_engine@0.0.71")
    return None


@pytest.mark.parametrize("program", PROGRAMS)
def test_a_viewers_engine_opens_the_json_as_the_trace_has_it(traces, program):
    if viewer_missing():
        if os.environ.get("CI") == "true":
            pytest.fail(viewer_missing())
        pytest.skip(viewer_missing())
    folder, _ = traces[program]
    opened = subprocess.run(["node", TOOLS / "tests" / "trace_viewer.mjs", VIEWER, folder / "trace.json"],
                            capture_output=True, text=True, timeout=60, check=True)
    seen = json.loads(opened.stdout)
    events = json.loads((folder / "trace.json").read_text())["traceEvents"]
    names = {event["tid"]: event["args"]["name"] for event in events if event["name"] == "thread_name"}
    calls = [event for event in events if event["ph"] == "X"]
    callers = sorted({event["tid"] for event in calls})
    assert [(thread["tid"], thread["name"]) for thread in seen["threads"]] == [(tid, names[tid]) for tid in callers]
    for thread in seen["threads"]:
        mine = sorted((event for event in calls if event["tid"] == thread["tid"]), key=lambda event: event["ts"])
        assert thread["entries"] == len(mine)
        # Each read nested in the callback that made it, every other call on its own.
        callbacks = [event for event in mine if event["name"] == "@CodecCallback"]
        expected = [[event["name"], event["ts"], event["dur"],
                     [read["name"] for read in mine if read["name"] == "CodecRead"
                      and event["ts"] <= read["ts"] <= event["ts"] + event["dur"]]]
                    for event in mine if event["name"] != "CodecRead" or not callbacks]
        assert thread["roots"] == expected
    last = max(event["ts"] + event["dur"] for event in calls)
    assert seen["bounds"]["max"] == pytest.approx(last)


def test_a_trace_on_standard_input_is_drawn_with_the_data_file_named(traces, tmp_path):
    folder, result = traces["ifrecord"]
    piped = run_tool("plot-trace", "-", "--data", folder / "trace.txt.data",
                     stdin=(folder / "trace.txt").read_bytes(), folder=tmp_path)
    assert piped.returncode == 0, piped.stderr
    assert sorted(os.listdir(tmp_path)) == ["trace.png"]
    assert piped.stdout == result.stdout


def test_threads_beyond_the_lanes_share_one(tmp_path):
    lines = [f"0.{1000 + thread:06d} T{100 + thread} | SetPower 7 1 -> 1 | 0.8us" for thread in range(20)]
    trace = tmp_path / "trace.txt"
    trace.write_text(trace_text(*lines))
    timeline = tool.Timeline(None, (None, None))
    tool.read_trace(str(trace), timeline)
    labels = [lane.label for lane in timeline.lanes.values()]
    assert labels == [f"T{100 + thread}" for thread in range(tool.LANES)] + ["other threads"]
    assert summary(run_tool("plot-trace", trace, folder=tmp_path).stdout)[("other", "SetPower")][0] == 20 - tool.LANES


def mutated(generator, lines):
    """A real trace's lines, changed as a file may be: lines dropped, doubled
    or swapped, a digit or a byte changed, an extreme number, cut anywhere."""
    lines = list(lines)
    for _ in range(generator.randrange(1, 6)):
        index = generator.randrange(len(lines))
        change = generator.randrange(6)
        if change == 0:
            del lines[index]
        elif change == 1:
            lines.insert(index, lines[generator.randrange(len(lines))])
        elif change == 2:
            other = generator.randrange(len(lines))
            lines[index], lines[other] = lines[other], lines[index]
        elif change == 3 and lines[index]:
            at = generator.randrange(len(lines[index]))
            lines[index] = lines[index][:at] + bytes([generator.randrange(256)]) + lines[index][at + 1:]
        elif change == 4:
            lines[index] = re.sub(rb"\d+", lambda _: generator.choice([b"0", b"18446744073709551615", b"9" * 30,
                                                                      b"4294967295", b"1000000000"]),
                                  lines[index], count=1)
        else:
            lines[index] = lines[index].replace(b" | ", generator.choice([b" |", b" | | ", b"  | "]), 1)
    text = b"".join(line + b"\n" for line in lines)
    return text[:generator.randrange(len(text) + 1)] if generator.random() < 0.2 else text


def test_a_changed_trace_is_drawn_or_refused_never_a_crash(traces, tmp_path):
    import random
    from concurrent.futures import ThreadPoolExecutor

    generator = random.Random(26)
    real = [(traces[program][0] / "trace.txt").read_bytes().splitlines() for program in PROGRAMS]
    cases = [mutated(generator, generator.choice(real)) for _ in range(24)]

    def run(index):
        folder = tmp_path / str(index)
        folder.mkdir()
        (folder / "trace.txt").write_bytes(cases[index])
        return run_tool("plot-trace", folder / "trace.txt", "--json", folder / "trace.json", folder=folder)

    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(run, range(len(cases))))
    for index, result in enumerate(results):
        assert result.returncode in (0, 2), (index, result.stderr)
        if result.returncode == 2:
            assert len(result.stderr.decode().splitlines()) == 1, (index, result.stderr)
        else:
            json.loads((tmp_path / str(index) / "trace.json").read_text())
