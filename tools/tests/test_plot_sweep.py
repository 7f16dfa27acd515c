"""plot-sweep on the output of tablesweep and stepsweep run against the simulator."""

import os
import re
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

from conftest import assert_apart, assert_refused, listed, load_tool, read_png, run_program, run_tool

# The simulated bands (simulator/model/MediumWaveBand.cpp, simulator/model/FmBand.cpp):
# carrier or station and its level, strongest first.
MEDIUM_WAVE = [(693000, "236"), (612000, "214"), (774000, "187"), (657000, "148"), (729000, "121")]
FM = [(95900000, "88"), (103700000, "84"), (92400000, "78"), (100500000, "73"), (107700000, "69"),
      (89100000, "67"), (98800000, "61"), (105400000, "56"), (88300000, "52"), (94100000, "45"),
      (102200000, "40"), (90800000, "34"), (106900000, "31"), (97300000, "29")]
FM_RSSI = [(frequency, str(int(level) - 107)) for frequency, level in FM]  # dBuV to dBm
FM_STEP = 20000

FAILURE_RED = np.array([0xD6, 0x27, 0x28]) / 255  # the marks of failed readings

# Each run once a session, all of them at once: the given-up scan waits its
# 10 seconds meanwhile. A stopped run is stopped once the line given has come,
# at a pace slow enough for the stop to land well before the next station.
RUNS = {
    "medium wave": ("tablesweep", {}, None),
    "FM": ("stepsweep", {}, None),
    "FM with failures": ("stepsweep", {"VKSIM_SETFREQ_FAIL_FREQS": "90000000",
                                       "VKSIM_GETSS_FAIL_FREQS": "95900000",
                                       "VKSIM_SETFREQ_FAIL_CALLS": "1002"}, None),
    "medium wave stopped": ("tablesweep", {"VKSIM_SCAN_SLOT_US": "3000"}, "Freq: 650000\t"),
    "FM stopped": ("stepsweep", {"VKSIM_TUNE_US": "5000"}, "93000000 - "),
    "medium wave given up": ("tablesweep", {"VKSIM_SCAN_SLOT_US": "0", "VKSIM_SCAN_NEVER": "600"}, None),
    "no scan": ("tablesweep", {"VKSIM_RESULT_BlockScan": "0"}, None),
}


class Outputs(dict):
    """Each run's output, waited for when a test first needs it."""

    def __getitem__(self, name):
        return super().__getitem__(name).result()


@pytest.fixture(scope="session")
def outputs(run_folder):
    with ThreadPoolExecutor(len(RUNS)) as pool:
        yield Outputs({name: pool.submit(run_program, program, settings, run_folder, stop_at)
                       for name, (program, settings, stop_at) in RUNS.items()})


def plot(folder, text, *arguments):
    """plot-sweep on the text as its standard input: the peaks, the notes, the
    picture."""
    result = run_tool("plot-sweep", "-", "-o", folder / "sweep.png", *arguments, stdin=text)
    assert result.returncode == 0, result.stderr
    return listed(result.stdout), result.stderr.decode(), read_png(folder / "sweep.png", 1200, 600)


def has_failure_marks(pixels):
    return bool(np.any(np.all(np.abs(pixels[:, :, :3] - FAILURE_RED) < 0.02, axis=2)))


def assert_near(peaks, expected, step):
    """The same stations in the same order, each within one step."""
    assert len(peaks) == len(expected), peaks
    for (frequency, _), (wanted, _) in zip(peaks, expected):
        assert abs(frequency - wanted) <= step, (peaks, expected)


@pytest.mark.parametrize("run, arguments, expected", [
    ("medium wave", [], MEDIUM_WAVE),
    ("FM", [], FM),
    ("FM", ["--rssi"], FM_RSSI),
])
def test_the_peaks_are_the_simulated_band(outputs, tmp_path, run, arguments, expected):
    peaks, notes, pixels = plot(tmp_path, outputs[run], *arguments)
    assert peaks == expected
    assert notes == ""
    assert not has_failure_marks(pixels)


def test_failed_readings_are_marked_and_the_peaks_still_found(outputs, tmp_path):
    peaks, notes, pixels = plot(tmp_path, outputs["FM with failures"])
    # The hand-over of 90 MHz failed: 89.98 MHz has no reading. The station at
    # 95.9 MHz lost its own reading, so its peak is one step beside it.
    assert notes.splitlines() == [
        "plot-sweep: 3 failed readings, marked at 89980000 Hz, 95900000 Hz, 108000000 Hz",
        "plot-sweep: the peak at 95880000 Hz has a failed reading beside it, at 95900000 Hz: "
        "the station may lie there"]
    assert_near(peaks, FM, FM_STEP)
    assert has_failure_marks(pixels)


def test_each_failed_reading_and_each_peak_is_labelled_apart(outputs):
    figure, _, _ = load_tool("plot-sweep").plot("fm.txt", outputs["FM with failures"].encode(), False)
    axes = figure.axes[0]
    failed = [text.get_text() for text in axes.texts if text.get_color() == "tab:red"]
    # Each labelled with the frequency its error line names: "pipelining 90000000".
    assert sorted(failed) == ["108", "90", "95.9"]
    assert sorted(text.get_text() for text in axes.texts if text.get_color() != "tab:red") \
        == sorted(f"{station / 1e6:g}" if station != 95900000 else "95.88" for station, _ in FM)
    assert_apart(figure, axes.texts)
    # The moved peak has a marker of its own, explained in the legend.
    assert "peak beside a failed reading (the station may be at it)" in \
        [text.get_text() for text in axes.get_legend().get_texts()]


# The cut's frequency bounds, the same for a stop and a give-up: the stations
# before the cut are found, whole, and nothing beyond it.
@pytest.mark.parametrize("run, stations, earliest, latest", [
    ("medium wave stopped", MEDIUM_WAVE, 650200, 688000),
    ("FM stopped", FM, 93020000, 94000000),
    ("medium wave given up", MEDIUM_WAVE, 720000, 720000),
])
def test_a_cut_run_is_plotted_as_far_as_it_went(outputs, tmp_path, run, stations, earliest, latest):
    cut_line = next(line for line in outputs[run].splitlines()
                    if line.startswith(("Stop requested", "No level arrived")))
    cut = int(re.search(r"(\d+) Hz", cut_line).group(1))
    assert earliest <= cut <= latest, cut_line
    peaks, notes, _ = plot(tmp_path, outputs[run])
    assert peaks == [station for station in stations if station[0] < cut]
    assert notes.splitlines() == [f"plot-sweep: the run was cut short: {cut_line}"]


def test_an_incomplete_last_line_is_ignored(outputs, tmp_path):
    # Cut inside the RSSI of a reading in the noise: -10 of -109 would be the
    # strongest peak of all if it were read.
    text = outputs["FM"]
    cut = text.index("RSSI=-10", text.index("107980000 - ")) + len("RSSI=-10")
    peaks, notes, _ = plot(tmp_path, text[:cut], "--rssi")
    assert peaks == FM_RSSI
    assert notes.splitlines() == [
        "plot-sweep: the incomplete last line is ignored: '107980000 - SS=-2   RawSS=22   AGC=30   RSSI=-10'"]


def test_lines_ended_as_on_windows_are_read(outputs, tmp_path):
    peaks, _, _ = plot(tmp_path, outputs["medium wave"].replace("\n", "\r\n"))
    assert peaks == MEDIUM_WAVE


@pytest.mark.parametrize("input_name, folder_name, expected", [
    ("band.txt", "elsewhere", "band.png"),  # beside the input
    ("-", "here", "here/sweep.png"),        # standard input: in the current folder
])
def test_the_picture_goes_beside_the_input(outputs, tmp_path, input_name, folder_name, expected):
    (tmp_path / folder_name).mkdir()
    (tmp_path / "band.txt").write_text(outputs["medium wave"])
    source = tmp_path / input_name if input_name != "-" else "-"
    result = run_tool("plot-sweep", source, stdin=outputs["medium wave"], folder=tmp_path / folder_name)
    assert result.returncode == 0, result.stderr
    read_png(tmp_path / expected, 1200, 600)


NO_READINGS = "standard input holds no readings of tablesweep or stepsweep"


@pytest.mark.parametrize("source, runs, output, message", [
    ("-", ["no scan"], "sweep.png", NO_READINGS),
    ("-", [], "sweep.png", NO_READINGS),
    ("-", ["medium wave", "FM"], "sweep.png", "standard input mixes tablesweep and stepsweep lines"),
    ("{tmp}/none.txt", [], "sweep.png", "can't read {tmp}/none.txt: No such file or directory"),
    ("-", ["medium wave"], "none/sweep.png", "can't write {tmp}/none/sweep.png: No such file or directory"),
    ("-", ["medium wave"], "folder", "can't write {tmp}/folder: Is a directory"),
])
def test_bad_input_is_refused(outputs, tmp_path, source, runs, output, message):
    (tmp_path / "folder").mkdir()
    before = sorted(os.listdir(tmp_path))
    result = run_tool("plot-sweep", source.format(tmp=tmp_path), "-o", tmp_path / output,
                      stdin="".join(outputs[run] for run in runs))
    assert_refused(result, "plot-sweep: " + message.format(tmp=tmp_path), tmp_path, before)


# A line no program writes, bounded as the replay bounds a trace's line:
# refused once that much of it is read, not held in memory whole.
@pytest.mark.parametrize("text, line", [
    (b"\0" * (3 << 20), 1),
    (b"Freq: 600000\tRAW:17\n" + b"7" * ((1 << 20) + 1) + b"\n", 2),
], ids=["zeros", "a long second line"])
def test_a_line_beyond_a_mebibyte_is_refused(tmp_path, text, line):
    source = tmp_path / "zeros.txt"
    source.write_bytes(text)
    before = sorted(os.listdir(tmp_path))
    result = run_tool("plot-sweep", source, "-o", tmp_path / "sweep.png")
    assert_refused(result, f"plot-sweep: {source}: line {line}: longer than 1048576 bytes", tmp_path, before)


def test_an_endless_input_is_refused_at_once(tmp_path):
    result = run_tool("plot-sweep", "/dev/zero", "-o", tmp_path / "sweep.png")
    assert_refused(result, "plot-sweep: /dev/zero: line 1: longer than 1048576 bytes", tmp_path, [])


# The reading lines as the programs print them, the statement the tool's
# numpy reader must match: a line is read exactly when it matches these.
READING_LINES = {
    False: (rb"^Freq: (\d+)\tRAW:(\d+)\r*$", rb"^(\d+) - SS=(-?\d+) +RawSS=\d+ +AGC=-?\d+ +RSSI=-?\d+\r*$"),
    True: (rb"^Freq: (\d+)\tRAW:(\d+)\r*$", rb"^(\d+) - SS=-?\d+ +RawSS=\d+ +AGC=-?\d+ +RSSI=(-?\d+)\r*$"),
}
NEAR_MISSES = [
    "Freq: 600000\tRAW:17", "Freq: 600000\tRAW:17\r", "Freq: 600000\tRAW:17\r\r", "Freq: 600000\tRAW:17 ",
    " Freq: 600000\tRAW:17", "Freq: 600000 \tRAW:17", "Freq: 600000\tRAW:-17", "Freq: \tRAW:17",
    "Freq: 600000\tRAW:", "Freq: 600000\tRAW:1\r7", "Freq:600000\tRAW:17", "Freq: 6000x0\tRAW:17",
    "Freq: 123456789012345\tRAW:999999999999999", "Freq: 000000000000012\tRAW:3",
    "88000000 - SS=5   RawSS=1   AGC=0   RSSI=-100", "88000000 - SS=-5 RawSS=1 AGC=-3 RSSI=-100\r",
    "88000000 - SS=--5   RawSS=1   AGC=0   RSSI=-100", "88000000 - SS=5RawSS=1   AGC=0   RSSI=-100",
    "88000000 - SS=5   RawSS=-1   AGC=0   RSSI=-100", "88000000 - SS=5   RawSS=1   AGC=0   RSSI=-",
    "88000000 - SS=5\tRawSS=1   AGC=0   RSSI=-100", "88000000 - SS=5   RawSS=1   AGC=0   RSSI=-100 ",
    "-88000000 - SS=5   RawSS=1   AGC=0   RSSI=-100", "88000000 - SS=123456789012345   RawSS=1   AGC=0   RSSI=-1",
    "88000000 - SS=-12345678901234   RawSS=1   AGC=0   RSSI=-12345678901234",
]


@pytest.mark.parametrize("rssi", [False, True])
@pytest.mark.parametrize("program", [0, 1])
def test_the_lines_read_are_those_of_the_line_format(program, rssi):
    tool = load_tool("plot-sweep")
    lines = [line for line in NEAR_MISSES if (line.startswith("Freq") or line.startswith(" Freq")) == (program == 0)]
    text = "".join(line + "\n" for line in lines).encode() + b"an incomplete last line"
    pattern = re.compile(READING_LINES[rssi][program], re.MULTILINE)
    read = {}  # frequency: its levels
    for frequency, level in pattern.findall(text, 0, text.rfind(b"\n")):
        read.setdefault(int(frequency), []).append(int(level))
    assert read
    # In pieces of every size, so that lines are split across them.
    for size in (1, 7, len(text)):
        sweep = tool.parse("lines", [text[start:start + size] for start in range(0, len(text), size)], rssi)
        assert sweep.ignored == "an incomplete last line"
        assert list(sweep.frequencies) == sorted(read)
        assert [(low, high, count) for low, high, count in zip(sweep.lowest, sweep.highest, sweep.counts)] \
            == [(min(read[frequency]), max(read[frequency]), len(read[frequency])) for frequency in sorted(read)]


def test_a_tally_of_many_sweeps_is_that_of_all_readings():
    """In many pieces: each frequency's lowest, highest and count, and the
    threshold of all levels, as if every reading were kept."""
    tool = load_tool("plot-sweep")
    generator = np.random.default_rng(25)
    frequencies = generator.integers(0, 300, 60000) * 1000 + 600000
    levels = generator.integers(0, 40, 60000) ** 2 // 7
    text = "".join(f"Freq: {frequency}\tRAW:{level}\n" for frequency, level in zip(frequencies, levels)).encode()
    sweep = tool.parse("sweeps", [text[start:start + 4096] for start in range(0, len(text), 4096)], False)
    distinct = np.unique(frequencies)
    assert list(sweep.frequencies) == list(distinct)
    assert list(sweep.lowest) == [levels[frequencies == frequency].min() for frequency in distinct]
    assert list(sweep.highest) == [levels[frequencies == frequency].max() for frequency in distinct]
    assert list(sweep.counts) == [np.sum(frequencies == frequency) for frequency in distinct]
    common = load_tool("plot_common.py")
    assert common.noise_threshold(sweep.values.astype(float), sweep.value_counts) \
        == common.noise_threshold(levels.astype(float))


def peak_markers(figure):
    """The frequencies drawn as peaks, in the axis' units."""
    return sorted(x for line in figure.axes[0].get_lines() if line.get_marker() == "v" for x in line.get_xdata())


# A run cut on a station's rising edge, or an output's tail that begins on a
# falling one: the reading at that edge is no peak, the stations before it are.
@pytest.mark.parametrize("run, first, last, end_line, stations", [
    ("medium wave", None, "Freq: 690400\t", "Stop requested; the block scan ends before 690600 Hz",
     [(612000, "214"), (657000, "148")]),
    ("FM", None, "95860000 - ", "Stop requested; the pipelined scan ends before 95880000 Hz",
     [station for station in FM if station[0] < 95860000]),
    ("FM", "95920000 - ", None, None, [station for station in FM if station[0] > 95920000]),
])
def test_a_reading_at_the_edge_of_what_was_read_is_no_peak(outputs, tmp_path, run, first, last, end_line, stations):
    lines = outputs[run].splitlines(keepends=True)
    start = next(index for index, line in enumerate(lines) if line.startswith(first)) if first else 0
    stop = next(index for index, line in enumerate(lines) if line.startswith(last)) + 1 if last else len(lines)
    text = "".join(lines[start:stop]) + (end_line + "\n" if end_line else "")
    peaks, _, _ = plot(tmp_path, text)
    assert peaks == sorted(stations, key=lambda station: -int(station[1]))
    tool = load_tool("plot-sweep")
    figure, sweep, _ = tool.plot("cut.txt", text.encode(), False)
    assert peak_markers(figure) == pytest.approx(sorted(frequency / sweep.kind.scale for frequency, _ in stations))


READING = "88000000 - SS=10   RawSS=1   AGC=0   RSSI=-100\n"


# One reading and a failed hand-over beside it or far from it: the failed
# reading inside the picture, no warning of the drawing's own.
@pytest.mark.parametrize("text, failed", [
    (READING + "Error while pipelining 88000000..\n", 87980000),
    ("Error while pipelining 1000..\n" + READING, -19000),
    (READING + "Error while pipelining 200000000..\n", 199980000),
    ("Freq: 600000\tRAW:1\nError while pipelining 100..\n", -19900),
])
def test_a_failed_reading_beside_a_single_one_is_drawn_inside(tmp_path, text, failed):
    result = run_tool("plot-sweep", "-", "-o", tmp_path / "sweep.png", stdin=text)
    assert result.returncode == 0
    assert result.stderr.decode().splitlines() == [f"plot-sweep: 1 failed readings, marked at {failed} Hz"]
    figure, sweep, _ = load_tool("plot-sweep").plot("one.txt", text.encode(), False)
    low, high = figure.axes[0].get_xlim()
    assert low <= failed / sweep.kind.scale <= high


def legend(figure):
    return [text.get_text() for text in figure.axes[0].get_legend().get_texts()]


def crosses(figure):
    return [x for line in figure.axes[0].get_lines() if line.get_marker() == "x" for x in line.get_xdata()]


# Two runs in one input: the range of repeated readings named only where it
# shows, a failure crossed only where neither run read its frequency.
@pytest.mark.parametrize("runs, ranged, crossed", [
    (["FM with failures", "FM with failures"], False, [89.98, 95.9, 108]),  # the simulator reads alike
    (["FM with failures", "FM"], True, []),  # the failed hand-overs leave some readings apart
    (["medium wave stopped", "medium wave"], False, []),
])
def test_two_runs_are_drawn_as_what_they_read(outputs, runs, ranged, crossed):
    figure, _, _ = load_tool("plot-sweep").plot("two.txt", "".join(outputs[run] for run in runs).encode(), False)
    assert ("range of repeated readings" in legend(figure)) == ranged
    assert sorted(crosses(figure)) == pytest.approx(crossed)


@pytest.mark.parametrize("run, rssi, threshold", [
    ("medium wave", False, r"peak threshold raw level \d+: noise floor \d+ \+ \d+"),
    ("FM", False, r"peak threshold -?\d+ dBµV: noise floor -?\d+ dBµV \+ \d+ dB"),
    ("FM", True, r"peak threshold -\d+ dBm: noise floor -\d+ dBm \+ \d+ dB"),
])
def test_the_threshold_is_named_in_the_levels_units(outputs, run, rssi, threshold):
    figure, _, _ = load_tool("plot-sweep").plot("band.txt", outputs[run].encode(), rssi)
    assert [label for label in legend(figure) if re.fullmatch(threshold, label)]
