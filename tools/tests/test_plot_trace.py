"""plot-trace and vktrace events: each kind of line the tracer writes and the
events it becomes, the traces refused as the replay refuses them, the Trace
Event file read back and opened by a real consumer of the format, the outputs
that may not be written, and the real traces of the three programs."""

import contextlib
import itertools
import json
import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest
from matplotlib import image

from conftest import BIN, TOOLS, assert_refused, load_tool, program_environment, run_tool

tool = load_tool("plot-trace")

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


def plot(folder, text, *arguments, data=0):
    """The tool on a trace of these lines (and a data file of that many
    bytes), its JSON read back: the same bytes as vktrace events writes, one
    event a line."""
    trace = folder / "trace.txt"
    trace.write_bytes(text if isinstance(text, bytes) else text.encode())
    if data:
        (folder / "trace.txt.data").write_bytes(bytes(data))
    result = run_tool("plot-trace", trace, "-o", folder / "trace.png", "--json", folder / "trace.json", *arguments)
    assert result.returncode == 0, result.stderr
    written = (folder / "trace.json").read_bytes()
    assert written == subprocess.run([BIN / "vktrace", "events", trace], capture_output=True, check=True).stdout
    lines = written.splitlines()
    events = [json.loads(line.rstrip(b",")) for line in lines[1:-1]]
    assert json.loads(written)["traceEvents"] == events
    return result, events


HEADER = ["thread", "entry point", "calls", "total s", "longest us", "failed"]


def summary(stdout):
    """Where the time went: (thread, entry point) -> (calls, seconds, longest µs, failed)."""
    header, *rows = (line.split("\t") for line in stdout.decode().splitlines())
    assert header == HEADER
    return {(thread, name): (int(calls), float(seconds), float(longest), int(failed))
            for thread, name, calls, seconds, longest, failed in rows}


def drawn(events):
    """The events of the lines, less the names of threads and of the process."""
    return [{key: value for key, value in event.items() if key != "pid"} for event in events if event["ph"] != "M"]


def call(name, ts, dur, text, line, **more):
    args = {"call": text, "line": line}
    args.update(more)
    return {"ph": "X", "cat": "call", "name": name, "ts": ts, "dur": dur, "tid": 7, "args": args}


def instant(cat, name, ts, line, tid=7, **more):
    return {"ph": "i", "s": "t", "cat": cat, "name": name, "ts": ts, "tid": tid, "args": {"line": line, **more}}


def failure(name, ts, line, entry):
    return instant("failure", name, ts, line, entry=entry)


# Each kind of line the tracer writes (trace/TraceLine.cpp, trace/Exports*.cpp,
# trace/MakerLibrary.cpp, trace/ScanWatch.cpp), after @Loaded: its lines and
# the events they become.
KINDS = {
    "a call": (["0.000300 T7 | SetPower 7 1 -> 1 | 0.8us"],
               [call("SetPower", 300, 0.8, "SetPower 7 1 -> 1", 2)]),
    "a failed call": (["0.000300 T7 | SetPower 7 1 -> 0 | 0.8us"],
                      [call("SetPower", 300, 0.8, "SetPower 7 1 -> 0", 2),
                       failure("SetPower 7 1 -> 0", 300, 2, "SetPower")]),
    "GetInfo's record": ([f"0.000300 T7 | GetInfo 7 ptr 42 -> 1 | 1.9us | {INFO}"],
                         [call("GetInfo", 300, 1.9, "GetInfo 7 ptr 42 -> 1", 2, extra=INFO)]),
    "GetInfo without a record": (["0.000300 T7 | GetInfo 7 null 0 -> 0 | 1.9us"],
                                 [call("GetInfo", 300, 1.9, "GetInfo 7 null 0 -> 0", 2)]),
    "a reading": (["0.000300 T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 203.4us | SS=-9 RawSS=3 RSSI=-116 AGC=30"],
                  [call("GetSSPipelined", 300, 203.4, "GetSSPipelined 7 ptr ptr ptr ptr -> 0", 2,
                        extra="SS=-9 RawSS=3 RSSI=-116 AGC=30")]),
    "a failed reading": (["0.000300 T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 4 | 203.4us"],
                         [call("GetSSPipelined", 300, 203.4, "GetSSPipelined 7 ptr ptr ptr ptr -> 4", 2),
                          failure("GetSSPipelined 7 ptr ptr ptr ptr -> 4", 300, 2, "GetSSPipelined")]),
    "a failed hand-over": (["0.000300 T7 | SetFreqPipelined 7 88060000 -1 3 -> -1 | 201.8us"],
                           [call("SetFreqPipelined", 300, 201.8, "SetFreqPipelined 7 88060000 -1 3 -> -1", 2),
                            failure("SetFreqPipelined 7 88060000 -1 3 -> -1", 300, 2, "SetFreqPipelined")]),
    "levels of a block scan": ([SCAN, "0.002000 T9 | @ScanLevel 0 25", "0.003500 T9 | @ScanLevel 2 255"],
                               [call("BlockScan", 1000, 77.8, "BlockScan 7 ptr 3 256 1000000 0 0 -> 1", 2, slots=3),
                                {"ph": "C", "name": "table filled", "ts": 2000, "tid": 9, "args": {"slots": 1}},
                                {"ph": "C", "name": "table filled", "ts": 3500, "tid": 9, "args": {"slots": 2}}]),
    "a scan whose levels were not traced": (
        [SCAN, "0.001100 T7 | @LevelsNotTraced no thread could be started to watch the table"],
        [call("BlockScan", 1000, 77.8, "BlockScan 7 ptr 3 256 1000000 0 0 -> 1", 2, slots=3),
         instant("departure", "@LevelsNotTraced no thread could be started to watch the table", 1100, 3)]),
    "a callback and its reads": (
        [START, "0.027529 T8 | CodecRead 7 ptr 4096 -> 4096 | 391.7us | delivered 4096",
         "0.028350 T8 | CodecRead 7 ptr 4096 -> 0 | 0.3us | delivered 4096",
         "0.027518 T8 | @CodecCallback | 836.4us | result 0"],
        [call("CodecStart", 1000, 4.1, "CodecStart 7 ptr ptr -> 1", 2, extra="callback wrapped"),
         {"ph": "C", "name": "bytes delivered", "ts": 27920.7, "tid": 8, "args": {"bytes": 4096}},
         {**call("CodecRead", 27529, 391.7, "CodecRead 7 ptr 4096 -> 4096", 3, extra="delivered 4096", read=4096,
                 data=4096), "tid": 8},
         {"ph": "C", "name": "bytes delivered", "ts": 28350.3, "tid": 8, "args": {"bytes": 4096}},
         {**call("CodecRead", 28350, 0.3, "CodecRead 7 ptr 4096 -> 0", 4, extra="delivered 4096", read=0, data=0),
          "tid": 8},
         {"ph": "X", "cat": "callback", "name": "@CodecCallback", "ts": 27518, "dur": 836.4, "tid": 8,
          "args": {"result": 0, "line": 5}}]),
    "a read of more than was asked": (
        [START, "0.027529 T8 | CodecRead 7 ptr 4096 -> 5000 | 391.7us | more than the 4096 bytes asked",
         "0.027518 T8 | @CodecCallback | 836.4us | result 0"],
        [call("CodecStart", 1000, 4.1, "CodecStart 7 ptr ptr -> 1", 2, extra="callback wrapped"),
         instant("departure", "CodecRead answered 5000, more than the 4096 bytes asked", 27920.7, 3, tid=8),
         {**call("CodecRead", 27529, 391.7, "CodecRead 7 ptr 4096 -> 5000", 3,
                 extra="more than the 4096 bytes asked", read=5000, data=0), "tid": 8},
         {"ph": "X", "cat": "callback", "name": "@CodecCallback", "ts": 27518, "dur": 836.4, "tid": 8,
          "args": {"result": 0, "line": 4}}]),
    "an entry point the library lacks": (["0.000300 T7 | @NotExported SetAGC", "0.000400 T7 | @Missing SetAGC 7 3 -> 0"],
                                         [instant("departure", "@NotExported SetAGC", 300, 2),
                                          failure("SetAGC 7 3 -> 0 (the library lacks SetAGC)", 400, 3, "SetAGC")]),
    "the tracer unloaded": (["0.484137 T7 | @Unloaded"], [instant("tracer", "@Unloaded", 484137, 2)]),
    "a line ended as on Windows": (["0.000300 T7 | SetPower 7 1 -> 1 | 0.8us\r"],
                                   [call("SetPower", 300, 0.8, "SetPower 7 1 -> 1", 2)]),
    "a read into no buffer": (
        [START, "0.002000 T8 | CodecRead 7 null 4096 -> 100 | 0.3us | delivered 100",
         "0.001900 T8 | @CodecCallback | 1.0us | result 0"],
        [call("CodecStart", 1000, 4.1, "CodecStart 7 ptr ptr -> 1", 2, extra="callback wrapped"),
         {"ph": "C", "name": "bytes delivered", "ts": 2000.3, "tid": 8, "args": {"bytes": 100}},
         {**call("CodecRead", 2000, 0.3, "CodecRead 7 null 4096 -> 100", 3, extra="delivered 100", read=100,
                 data=0), "tid": 8},
         {"ph": "X", "cat": "callback", "name": "@CodecCallback", "ts": 1900, "dur": 1.0, "tid": 8,
          "args": {"result": 0, "line": 4}}]),
}


@pytest.mark.parametrize("kind", KINDS)
def test_each_kind_of_line_becomes_its_events(kind, tmp_path):
    lines, expected = KINDS[kind]
    result, events = plot(tmp_path, trace_text(LOADED, *lines),
                          data=sum(event["args"].get("data", 0) for event in expected))
    assert drawn(events) == [instant("tracer", "@Loaded /opt/vk-q250/vkq250api.dll", 100, 1)] + expected
    # Nothing on standard error but the tool's own notes (no warning of the drawing's).
    assert all(line.startswith("plot-trace: ") for line in result.stderr.decode().splitlines())


def test_a_library_that_did_not_load_is_a_departure(tmp_path):
    reason = "VKTRACE_LIBRARY is not set; it names the maker's library by its full path"
    result, events = plot(tmp_path, trace_text(f"0.000050 T7 | @NotLoaded {reason}",
                                               "0.000060 T7 | @Missing OpenRadioDevice 0 -> 0"))
    assert drawn(events) == [instant("departure", f"@NotLoaded {reason}", 50, 1),
                             failure("OpenRadioDevice 0 -> 0 (the library lacks OpenRadioDevice)", 60, 2,
                                     "OpenRadioDevice")]
    assert summary(result.stdout) == {("T7", "OpenRadioDevice"): (1, 0.0, 0.0, 1)}


def test_the_time_is_summed_by_thread_and_entry_point(tmp_path):
    result, _ = plot(tmp_path, trace_text(
        LOADED, OPEN, START,
        "0.000300 T7 | SetFreqPipelined 7 88000000 1 20 -> 0 | 4720.7us",
        "0.005263 T7 | SetFreqPipelined 7 88020000 0 3 -> 4 | 202.0us",
        "0.027529 T8 | CodecRead 7 null 4096 -> 4096 | 391.7us | delivered 4096",
        "0.027518 T8 | @CodecCallback | 836.4us | result 0"))
    assert summary(result.stdout) == {
        ("T7", "SetFreqPipelined"): (2, 0.004923, 4720.7, 1), ("T8", "@CodecCallback"): (1, 0.000836, 836.4, 0),
        ("T8", "CodecRead"): (1, 0.000392, 391.7, 0), ("T7", "OpenRadioDevice"): (1, 0.000141, 140.7, 0),
        ("T7", "CodecStart"): (1, 0.000004, 4.1, 0)}
    assert list(summary(result.stdout))[0] == ("T7", "SetFreqPipelined")  # the most time first
    assert result.stderr.decode() == ("plot-trace: 1 failed call, at 0.005263 s "
                                      "(SetFreqPipelined 7 88020000 0 3 -> 4)\n")


# Text from outside as the trace has it: a library's path with a $ pair and
# a backslash, an escape, a character beyond ASCII, a byte that is no UTF-8.
OUTSIDE = b"can't load /srv/$share\\vk$/vkq210api.dll: \x1b[2J \xc3\xa9 \xff"


def test_any_text_is_drawn_as_text_and_warns_of_nothing(tmp_path):
    result, events = plot(tmp_path, b"0.000050 T7 | @NotLoaded " + OUTSIDE + b"\n"
                          b"0.000060 T7 | @Missing OpenRadioDevice 0 -> 0\n")
    assert events[2]["name"] == "@NotLoaded can't load /srv/$share\\vk$/vkq210api.dll: \x1b[2J \u00e9 \\xff"
    assert result.stderr.decode() == ("plot-trace: 1 failed call, at 0.000060 s "
                                      "(OpenRadioDevice 0 -> 0 (the library lacks OpenRadioDevice))\n")


def test_a_trace_of_one_line_warns_of_nothing(tmp_path):
    result, _ = plot(tmp_path, trace_text(LOADED))
    assert result.stderr == b""


# Traces the replay refuses, and its reason after the file's name; plot-trace
# refuses each with the same line after its own name, writing nothing. With
# data: the data file beside the trace (bytes, or "fifo").
TOTALS = (f"{START}\n0.002000 T8 | CodecRead 7 ptr 4096 -> 4096 | 0.3us | delivered 4096\n"
          "0.002500 T8 | CodecRead 7 ptr 4096 -> 4096 | 0.3us | delivered 8192\n"
          "0.001900 T8 | @CodecCallback | 1.0us | result 0")
BAD = "\x1b[2J"
REFUSED = {
    "not a line": ("hello", "line 1: not a line of a trace"),
    "no time": ("T7 | SetPower 7 1 -> 1 | 0.8us", "line 1: not a line of a trace: it begins with neither a time nor a thread"),
    "a time with a leading zero": ("00.000300 T7 | SetPower 7 1 -> 1 | 0.8us",
                                   "line 1: not a line of a trace: it begins with neither a time nor a thread"),
    "ten places of a second": ("0.0003000000 T7 | SetPower 7 1 -> 1 | 0.8us",
                               "line 1: not a line of a trace: it begins with neither a time nor a thread"),
    "a thread that is no number": ("0.000300 Tx | SetPower 7 1 -> 1 | 0.8us",
                                   "line 1: not a line of a trace: it begins with neither a time nor a thread"),
    "no duration": ("0.000300 T7 | SetPower 7 1 -> 1", "line 1: a call without its duration"),
    "a duration in ms": ("0.000300 T7 | SetPower 7 1 -> 1 | 0.8ms",
                         "line 1: a duration that is not microseconds of at most 100 s"),
    "a duration over 100 s": ("0.000300 T7 | SetPower 7 1 -> 1 | 100000000.1us",
                              "line 1: a duration that is not microseconds of at most 100 s"),
    "another entry point": ("0.000300 T7 | SetVolume 7 1 -> 1 | 0.8us", "line 1: no entry point of the receiver: SetVolume"),
    "an escape in an entry point": (f"0.000300 T7 | SetVolume{BAD} 7 1 -> 1 | 0.8us",
                                    "line 1: no entry point of the receiver: SetVolume\\x1b[2J"),
    "a byte that is no text": (b"0.000300 T7 | Set\xffVolume 7 1 -> 1 | 0.8us",
                               b"line 1: no entry point of the receiver: Set\xffVolume"),
    "an argument short": ("0.000300 T7 | SetPower 7 -> 1 | 0.8us",
                          "line 1: SetPower with other than its 2 arguments and a result"),
    "a word for a number": ("0.000300 T7 | SetPower 7 on -> 1 | 0.8us", "line 1: SetPower with an argument it can't take: on"),
    "a number for a pointer": ("0.000300 T7 | CodecRead 7 0 4096 -> 0 | 0.8us",
                               "line 1: CodecRead with an argument it can't take: 0"),
    "a sign on an unsigned": ("0.000300 T7 | SetPower 7 -1 -> 1 | 0.8us",
                              "line 1: SetPower with an argument it can't take: -1"),
    "minus zero": ("0.000300 T7 | SetFreqPipelined 7 88000000 0 3 -> -0 | 0.8us",
                   "line 1: SetFreqPipelined with a result it can't give: -0"),
    "a result beyond 32 bits": ("0.000300 T7 | SetPower 7 1 -> 4294967296 | 0.8us",
                                "line 1: SetPower with a result it can't give: 4294967296"),
    "more than a call": ("0.000300 T7 | SetPower 7 1 -> 1 | 0.8us | and more", "line 1: more than a call: and more"),
    "a record cut short": ("0.000300 T7 | GetInfo 7 ptr 42 -> 1 | 1.9us | bytes 2a00",
                           "line 1: GetInfo's record not as 42 bytes in hex"),
    "a reading without its values": ("0.000300 T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 1.0us",
                                     "line 1: a GetSSPipelined that succeeded without its four values"),
    "a raw level beyond a byte": ("0.000300 T7 | GetSSPipelined 7 ptr ptr ptr ptr -> 0 | 1.0us | "
                                  "SS=-9 RawSS=256 RSSI=-116 AGC=30",
                                  "line 1: a GetSSPipelined that succeeded without its four values"),
    "a read without its total": ("0.000300 T8 | CodecRead 7 ptr 4096 -> 4096 | 1.0us",
                                 "line 1: a CodecRead without the bytes delivered"),
    "a read of more than asked, unsaid": ("0.000300 T8 | CodecRead 7 ptr 10 -> 11 | 1.0us | delivered 11",
                                          "line 1: a CodecRead of more than the size asked, without saying so"),
    "a callback without its result": ("0.000300 T8 | @CodecCallback | 1.0us", "line 1: a codec callback without its result"),
    "a level beyond a byte": ("0.000300 T9 | @ScanLevel 1 256", "line 1: @ScanLevel without a slot and a level of 0 to 255"),
    "another event": ("0.000300 T7 | @Hello world", "line 1: not a line of the tracer's: @Hello"),
    "@Unloaded with more": ("0.000300 T7 | @Unloaded now", "line 1: not a line of the tracer's: @Unloaded"),
    "@NotExported of another": ("0.000300 T7 | @NotExported SetVolume", "line 1: @NotExported names no entry point"),
    "@Missing of another": ("0.000300 T7 | @Missing SetVolume 7 -> 0", "line 1: no entry point of the receiver: SetVolume"),
    "a read outside a callback": (f"{START}\n0.002000 T8 | CodecRead 7 ptr 4096 -> 0 | 0.3us | delivered 0\n"
                                  "0.003000 T7 | CodecStop 7 -> 1 | 15.3us", "line 2: a CodecRead outside a codec callback"),
    "a level before any scan": ("0.000300 T9 | @ScanLevel 1 25", "line 1: a level before any BlockScan"),
    "a level timed before its scan": (f"{SCAN}\n0.000500 T9 | @ScanLevel 1 25", "line 2: a level before any BlockScan"),
    "a level beyond the table": (f"{SCAN}\n0.002000 T9 | @ScanLevel 3 25",
                                 "line 2: a level for a slot beyond the table of line 1"),
    "a second level for a slot": (f"{SCAN}\n0.002000 T9 | @ScanLevel 1 25\n0.003000 T9 | @ScanLevel 1 30",
                                  "line 3: a second level for slot 1 (line 2 has its first)"),
    "a total that does not add up": (f"{START}\n0.002000 T8 | CodecRead 7 ptr 4096 -> 4096 | 0.3us | delivered 4096\n"
                                     "0.002500 T8 | CodecRead 7 ptr 4096 -> 4096 | 0.3us | delivered 9000\n"
                                     "0.001900 T8 | @CodecCallback | 1.0us | result 0",
                                     "line 3: delivered 9000 where the reads since line 1 come to 8192"),
    "a callback before any CodecStart": ("0.002000 T8 | @CodecCallback | 1.0us | result 0",
                                         "line 1: a codec callback before any CodecStart"),
    "a callback timed before its CodecStart": (f"{START}\n0.000500 T8 | @CodecCallback | 1.0us | result 0",
                                               "line 2: a codec callback before any CodecStart"),
    "a pause beyond the bound": ("0.000300 T7 | SetPower 7 1 -> 1 | 0.8us\n100000.0 T7 | SetPower 7 1 -> 1 | 0.8us",
                                 "line 2: a time 99999 s after the lines before it end, beyond the 100 s that a trace may pause"),
    "an empty trace": ("", "the trace is empty"),
    "a folder for a trace": (None, "the trace can't be read: it is a folder"),
    "a line of zeros": (bytes(2 << 20), "line 1: longer than 1048576 bytes"),
    "a data file shorter than its trace": (TOTALS, "line 3: the data file {trace}.data holds 5000 bytes, "
                                           "the trace has handed out 8192 by here", bytes(5000)),
    "a FIFO for a data file": (TOTALS, "the data file {trace}.data is not a regular file", "fifo"),
}


def write_case(folder, case):
    """The case's trace, each line ended but a line of zeros (None: a folder), and its data file."""
    text, reason, *data = REFUSED[case]
    trace = folder / "trace.txt"
    if text is None:
        trace.mkdir()
    else:
        text = text if isinstance(text, bytes) else text.encode()
        trace.write_bytes(text if not text or case == "a line of zeros" else text + b"\n")
    if data == ["fifo"]:
        os.mkfifo(folder / "trace.txt.data")
    elif data:
        (folder / "trace.txt.data").write_bytes(data[0])
    reason = reason if isinstance(reason, bytes) else reason.encode()
    return trace, reason.replace(b"{trace}", bytes(trace))


@pytest.mark.parametrize("case", REFUSED)
def test_a_trace_the_replay_refuses_is_refused_for_its_reason(case, tmp_path):
    trace, reason = write_case(tmp_path, case)
    before = sorted(os.listdir(tmp_path))
    replayed = subprocess.run([BIN / "stepsweep"], cwd=tmp_path, capture_output=True, timeout=60,
                              env=program_environment({"VKSIM_REPLAY": str(trace)}))
    assert replayed.stderr == b"simulated vkq250api.dll: VKSIM_REPLAY=%s: %s\n" % (bytes(trace), reason)
    result = run_tool("plot-trace", trace, "--json", tmp_path / "trace.json", folder=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (2, b"", b"plot-trace: %s: %s\n" % (bytes(trace), reason))
    assert sorted(os.listdir(tmp_path)) == before


# Lines the replay reads, after the refused ones' kin: not refused.
ACCEPTED = {
    "a level after a failed BlockScan": "0.001000 T7 | BlockScan 7 ptr 3 256 1000000 0 0 -> 0 | 77.8us\n"
                                        "0.002000 T9 | @ScanLevel 2 25",
    "a callback after a failed CodecStart": "0.001000 T7 | CodecStart 7 ptr ptr -> 0 | 4.1us | callback wrapped\n"
                                            "0.002000 T8 | @CodecCallback | 1.0us | result 0",
    "a read of nothing into no buffer": f"{START}\n0.002000 T8 | CodecRead 7 null 4096 -> 0 | 0.3us | delivered 0\n"
                                        "0.001900 T8 | @CodecCallback | 1.0us | result 0",
    "a level whose BlockScan's line comes after it": "0.002000 T9 | @ScanLevel 2 25\n"
                                                     "0.001000 T7 | BlockScan 7 ptr 3 256 1000000 0 0 -> 1 | 77.8us",
}


@pytest.mark.parametrize("case", ACCEPTED)
def test_what_the_replay_reads_is_drawn(case, tmp_path):
    plot(tmp_path, ACCEPTED[case] + "\n")


# Outputs that would destroy what is read, or each other: refused before
# anything is read or written.
@pytest.mark.parametrize("arguments, named, message", [
    (["-o", "{trace}"], "{trace}", "it is the input"),
    (["--json", "{trace}"], "{trace}", "it is the input"),
    (["-o", "{trace}.data"], "{trace}.data", "it is the input's data file"),
    (["--json", "{trace}.data"], "{trace}.data", "it is the input's data file"),
    (["-o", "{link}"], "{link}", "it is the input"),
    (["--json", "{link}.data"], "{link}.data", "it is the input's data file"),
    (["-", "-o", "{trace}"], "{trace}", "it is the input"),
    (["-o", "{tmp}/x.png", "--json", "{tmp}/x.png"], "{tmp}/x.png", "-o names it too"),
], ids=["-o the trace", "--json the trace", "-o the data file", "--json the data file", "-o through a link",
        "--json a link's data file", "-o standard input's file", "-o and --json one file"])
def test_an_output_that_is_an_input_or_the_other_output_is_refused(traces, tmp_path, arguments, named, message):
    folder, _ = traces["ifrecord"]
    for name in ("trace.txt", "trace.txt.data"):
        shutil.copy(folder / name, tmp_path / name)
    (tmp_path / "link.txt").symlink_to("trace.txt")
    (tmp_path / "link.txt.data").symlink_to("trace.txt.data")
    given = {"trace": tmp_path / "trace.txt", "link": tmp_path / "link.txt", "tmp": tmp_path}
    arguments = [argument.format(**given) for argument in arguments]
    if arguments[0] != "-":
        arguments.insert(0, str(given["trace"]))
    before = {name: (tmp_path / name).read_bytes() for name in ("trace.txt", "trace.txt.data")}
    with open(given["trace"], "rb") as trace:  # standard input, where the trace is "-"
        result = subprocess.run([TOOLS / "plot-trace", *arguments], stdin=trace, cwd=tmp_path, capture_output=True,
                                timeout=60)
    assert_refused(result, f"plot-trace: can't write {named.format(**given)}: {message}", tmp_path,
                   sorted(["trace.txt", "trace.txt.data", "link.txt", "link.txt.data"]))
    assert {name: (tmp_path / name).read_bytes() for name in before} == before


# Stopped while it writes, the signal sent once the JSON's temporary is
# there: one line and no traceback, both outputs as they were and no
# temporary, and the end that the signal gives. Ctrl-C and a closed terminal
# reach the terminal's whole group, vktrace too; SIGTERM plot-trace alone.
@pytest.mark.parametrize("number, group", [(signal.SIGINT, True), (signal.SIGTERM, False), (signal.SIGHUP, True)],
                         ids=["SIGINT", "SIGTERM", "SIGHUP"])
def test_a_stop_leaves_the_outputs_as_they_were(tmp_path, number, group):
    trace = tmp_path / "long.txt"
    trace.write_text(trace_text(LOADED, OPEN) + "0.900000 T7 | SetPower 7 1 -> 1 | 0.5us\n" * 300_000)
    picture, events = tmp_path / "long.png", tmp_path / "long.json"
    before = {picture: b"the picture as it was", events: b"the events as they were"}
    for path, bytes_before in before.items():
        path.write_bytes(bytes_before)
    process = subprocess.Popen([TOOLS / "plot-trace", trace, "-o", picture, "--json", events],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        while not list(tmp_path.glob(".long.json.*.tmp")):
            assert process.poll() is None, process.communicate()
            time.sleep(0.001)
        (os.killpg if group else os.kill)(process.pid, number)
        stdout, stderr = process.communicate(timeout=60)
    finally:
        process.kill()
    assert process.returncode == -number
    assert stderr.decode().splitlines() == [f"plot-trace: interrupted; nothing written to {picture} or {events}"]
    assert stdout == b""
    assert {path: path.read_bytes() for path in before} == before
    assert sorted(os.listdir(tmp_path)) == ["long.json", "long.png", "long.txt"]


# A file of three runs appended one after another, each from its @Loaded or
# @NotLoaded: the first's stream 6 bytes (3 silent samples), the second's 50
# plain calls (enough to be taken as a run of them) and 4 bytes (samples 3
# and 4, after the first's in the data file), the third's library not loaded.
RUNS = trace_text(
    LOADED, OPEN, START, "0.002000 T8 | CodecRead 7 ptr 4096 -> 6 | 1.0us | delivered 6",
    "0.001900 T8 | @CodecCallback | 5.0us | result 0", "0.003000 T7 | CloseRadioDevice 7 -> 1 | 20.0us",
    "0.004000 T7 | @Unloaded",
    LOADED, OPEN, *["0.000500 T7 | SetPower 7 1 -> 1 | 2.0us"] * 50, START,
    "0.002000 T8 | CodecRead 7 ptr 4096 -> 4 | 1.0us | delivered 4",
    "0.001900 T8 | @CodecCallback | 5.0us | result 0", "0.005000 T7 | CloseRadioDevice 7 -> 1 | 20.0us",
    "0.000074 T11 | @NotLoaded VKTRACE_LIBRARY is not set", "0.000117 T11 | @Missing OpenRadioDevice 0 -> 0")
RUNS_DATA = bytes(6) + np.array([3, 4], dtype="<i2").tobytes()
# Each run's where the time went, its samples and their power.
DRAWN_RUNS = {
    1: ({("T7", "OpenRadioDevice"): (1, 0.000141, 140.7, 0), ("T7", "CloseRadioDevice"): (1, 0.00002, 20.0, 0),
         ("T8", "@CodecCallback"): (1, 0.000005, 5.0, 0), ("T7", "CodecStart"): (1, 0.000004, 4.1, 0),
         ("T8", "CodecRead"): (1, 0.000001, 1.0, 0)}, 3, 0),
    2: ({("T7", "OpenRadioDevice"): (1, 0.000141, 140.7, 0), ("T7", "SetPower"): (50, 0.0001, 2.0, 0),
         ("T7", "CloseRadioDevice"): (1, 0.00002, 20.0, 0), ("T8", "@CodecCallback"): (1, 0.000005, 5.0, 0),
         ("T7", "CodecStart"): (1, 0.000004, 4.1, 0), ("T8", "CodecRead"): (1, 0.000001, 1.0, 0)}, 2, 25),
    3: ({("T11", "OpenRadioDevice"): (1, 0.0, 0.0, 1)}, 0, 0),
}


@pytest.mark.parametrize("run", DRAWN_RUNS)
def test_the_run_asked_of_appended_runs_is_drawn_on_its_own(run, tmp_path):
    (tmp_path / "trace.txt.data").write_bytes(RUNS_DATA)
    arguments = ["--run", str(run)] if run != 1 else []
    result, events = plot(tmp_path, RUNS, *arguments)
    totals, samples, power = DRAWN_RUNS[run]
    assert summary(result.stdout) == totals
    # The file's every run in the JSON, a process each; the run's bytes alone drawn, and no note of the others'.
    assert [event["args"]["name"] for event in events if event["name"] == "process_name"] == [
        "run 1 of 3, from line 1", "run 2 of 3, from line 8", "run 3 of 3, from line 64"]
    assert b"holds more than" not in result.stderr
    with open(tmp_path / "trace.txt.data", "rb") as data:
        timeline = tool.Timeline((data, "data"), run)
        for taken in tool.read_events(str(tmp_path / "trace.txt"), None, run):
            timeline.take(taken)
        timeline.finish()
    assert timeline.bins.rows.get("samples", np.zeros(1)).sum() == samples
    assert timeline.bins.rows.get("power", np.zeros(1)).sum() == power


@pytest.mark.parametrize("arguments, message", [
    (["--run", "4"], "plot-trace: {trace}: no run 4: it holds 3 runs"),
    (["--run", "0"], None),
], ids=["beyond the file's runs", "not a run's number"])
def test_a_run_the_file_does_not_hold_is_refused(arguments, message, tmp_path):
    trace = tmp_path / "trace.txt"
    trace.write_text(RUNS)
    (tmp_path / "trace.txt.data").write_bytes(RUNS_DATA)
    before = sorted(os.listdir(tmp_path))
    result = run_tool("plot-trace", trace, "--json", tmp_path / "trace.json", *arguments, folder=tmp_path)
    if message is None:
        assert result.returncode == 2 and b"--run: 0: expected a run's number, from 1" in result.stderr
        assert sorted(os.listdir(tmp_path)) == before
        return
    assert_refused(result, message.format(trace=trace), tmp_path, before)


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


def own_peak_memory(*arguments):
    """Runs plot-trace and returns its exit code and the peak resident memory
    in MB of its own process (vktrace, which holds the trace as the replay
    does, is the bench's)."""
    measure = ("import resource, runpy, sys\n"
               "tool, sys.argv = sys.argv[1], sys.argv[1:]\n"
               "sys.path.insert(0, tool.rsplit('/', 1)[0])\n"
               "try:\n"
               "    runpy.run_path(tool, run_name='__main__')\n"
               "finally:\n"
               "    sys.stderr.write(f'peak {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}\\n')\n")
    result = subprocess.run(["/usr/bin/python3", "-c", measure, TOOLS / "plot-trace", *map(str, arguments)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=120)
    return result.returncode, float(result.stderr.splitlines()[-1].split()[1])


def test_a_long_trace_is_drawn_in_bounded_memory(tmp_path):
    """Ten times the lines, about the same memory: nothing is kept per event."""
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
                written.write(block)  # times repeat: the reader needs no order of calls
        code, megabytes[lines] = own_peak_memory(trace, "-o", tmp_path / "long.png", "--json", tmp_path / "long.json")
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
    timeline = tool.Timeline((open(folder / "trace.txt.data", "rb"), "data"))
    for events in tool.read_events(str(folder / "trace.txt"), None):
        timeline.take(events)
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


def test_a_trace_on_standard_input_is_drawn_as_its_file_is(traces, tmp_path):
    folder, result = traces["stepsweep"]
    # The file itself, which vktrace reads again for each of its passes, and
    # a pipe, which it can read but once and keeps.
    with open(folder / "trace.txt", "rb") as trace:
        redirected = subprocess.run([TOOLS / "plot-trace", "-"], stdin=trace, cwd=tmp_path, capture_output=True,
                                    timeout=60)
    piped = subprocess.run([TOOLS / "plot-trace", "-", "-o", "piped.png"], input=(folder / "trace.txt").read_bytes(),
                           cwd=tmp_path, capture_output=True, timeout=60)
    for run in redirected, piped:
        assert run.returncode == 0, run.stderr
        assert (run.stdout, run.stderr) == (result.stdout, result.stderr)
    assert sorted(os.listdir(tmp_path)) == ["piped.png", "trace.png"]


def test_threads_beyond_the_lanes_share_one(tmp_path):
    lines = [f"0.{1000 + thread:06d} T{100 + thread} | SetPower 7 1 -> 1 | 0.8us" for thread in range(20)]
    trace = tmp_path / "trace.txt"
    trace.write_text(trace_text(*lines))
    timeline = tool.Timeline((None, None))
    for events in tool.read_events(str(trace), None):
        timeline.take(events)
    labels = [lane.label for lane in timeline.lanes.values()]
    assert labels == [f"T{100 + thread}" for thread in range(tool.LANES)] + ["other threads"]
    assert summary(run_tool("plot-trace", trace, folder=tmp_path).stdout)[("other", "SetPower")][0] == 20 - tool.LANES


def drawing_of(timeline):
    """All that the drawing and the summary take from a timeline."""
    bins = timeline.bins
    return (bins.width, {key: row.tolist() for key, row in bins.rows.items()},
            {key: [part.tolist() for part in parts] for key, parts in {**bins.latest, **bins.ranges}.items()},
            timeline.totals, [(lane.label, lane.role) for lane in timeline.lanes.values()], timeline.names,
            [(ns, lane.label, text, departure) for ns, lane, text, departure in timeline.marks],
            timeline.failures, timeline.departures, timeline.end_ns, timeline.lines, timeline.library,
            timeline.table, timeline.scans, timeline.scan, timeline.stream, timeline.handed_out)


def test_the_calls_taken_a_block_at_a_time_are_drawn_as_each_on_its_own(traces, tmp_path, monkeypatch):
    """The plain calls a block at a time, in blocks of any size, in runs
    taken whole or a call at a time, against every event parsed and taken on
    its own."""
    lines = [LOADED, OPEN, "0.000250 T7 | @NotExported SetAGC"]
    for index in range(3000):  # threads beyond the lanes, failures, calls of no time, a run of 40 ms
        at, thread = 300 + index * (index % 7) * 3, 100 + index % 17
        if index % 11 == 0:
            lines.append(f"0.{at:06d} T{thread} | @Missing SetAGC 7 3 -> 0")
        else:
            lines.append(f"0.{at:06d} T{thread} | SetPower 7 1 -> {index % 5 != 0:d} | {index % 4 * 12.3:.1f}us")
    many = tmp_path / "trace.txt"
    many.write_text(trace_text(*lines))
    with contextlib.ExitStack() as opened:
        for trace in [folder / "trace.txt" for folder, _ in traces.values()] + [many]:
            def timeline():
                data = trace.with_name("trace.txt.data")
                return tool.Timeline((opened.enter_context(open(data, "rb")), "data") if data.exists() else
                                     (None, None))

            each = timeline()
            written = subprocess.run([BIN / "vktrace", "events", trace], capture_output=True, check=True).stdout
            for line in written.splitlines()[1:-1]:
                each.event(json.loads(line.rstrip(b",")))
            for block, few in itertools.product((97, 4093, tool.BLOCK), (1, tool.FEW_CALLS, 10 ** 9)):
                monkeypatch.setattr(tool, "BLOCK", block)
                monkeypatch.setattr(tool, "FEW_CALLS", few)
                blocks = timeline()
                for events in tool.read_events(str(trace), None):
                    blocks.take(events)
                assert drawing_of(blocks) == drawing_of(each), (trace, block, few)
    # The last, the made one, has what it was made for.
    assert each.failures > 300 and len(each.lanes) == tool.LANES + 1 and each.bins.width > 1000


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
            assert len(result.stderr.splitlines()) == 1, (index, result.stderr)
        else:
            json.loads((tmp_path / str(index) / "trace.json").read_text())


# Where plot-trace finds vktrace, with none on PATH: beside it, above its
# folder (the zips' layout), in bin beside share (the tarball's).
@pytest.mark.parametrize("tools, programs", [("tools", "tools"), ("zip/tools", "zip"),
                                             ("usr/share/receivertechniques/tools", "usr/bin")])
def test_vktrace_is_found_where_the_packages_put_it(traces, tmp_path, tools, programs):
    tmp_path = tmp_path / "no" / "build" / "near"  # none of the places reaches a build tree's
    for folder in (tmp_path / tools, tmp_path / programs):
        folder.mkdir(parents=True, exist_ok=True)
    for name in ("plot-trace", "plot_common.py"):
        shutil.copy(TOOLS / name, tmp_path / tools)
    shutil.copy(BIN / "vktrace", tmp_path / programs)
    folder, result = traces["stepsweep"]
    found = subprocess.run([tmp_path / tools / "plot-trace", folder / "trace.txt", "-o", tmp_path / "t.png"],
                           capture_output=True, timeout=60, env={**os.environ, "PATH": "/usr/bin:/bin"})
    assert (found.returncode, found.stdout) == (0, result.stdout), found.stderr


def test_without_vktrace_it_says_so(tmp_path):
    tmp_path = tmp_path / "no" / "build" / "near"  # none of the places reaches a build tree's
    tmp_path.mkdir(parents=True)
    for name in ("plot-trace", "plot_common.py"):
        shutil.copy(TOOLS / name, tmp_path)
    (tmp_path / "trace.txt").write_text(trace_text(LOADED))
    alone = subprocess.run([tmp_path / "plot-trace", tmp_path / "trace.txt"], capture_output=True, timeout=60,
                           env={**os.environ, "PATH": "/usr/bin:/bin"})
    assert_refused(alone, "plot-trace: can't find vktrace: not beside plot-trace, on PATH, or in the repository's "
                   "build", tmp_path, ["plot-trace", "plot_common.py", "trace.txt"])
