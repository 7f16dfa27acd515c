"""What both tools share: where a picture may be written, the peak rule and
labels kept apart."""

import os
import socket
import stat
import subprocess
import time

import numpy as np
import pytest

from conftest import TOOLS, load_tool, read_png, run_tool

common = load_tool("plot_common.py")

# A small input of each tool's that draws: a sweep of three readings, a
# recording of a sine.
SWEEP = "".join(f"Freq: {600000 + 1000 * step}\tRAW:{level}\n" for step, level in enumerate([1, 200, 2]))
RECORDING = (8000 * np.sin(np.arange(16384) * 2 * np.pi / 8)).astype("<i2").tobytes()
PICTURES = {"plot-sweep": (1200, 600), "plot-if": (1200, 900)}


def run(tool, folder, output):
    source = folder / "input"
    source.write_bytes(SWEEP.encode() if tool == "plot-sweep" else RECORDING)
    return run_tool(tool, source, "-o", output, folder=folder)


def make_device(path):
    """A character device like /dev/null, made here: never a system node."""
    null = os.stat("/dev/null").st_rdev
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(os.major(null), os.minor(null)))
    except PermissionError:
        pytest.skip("making a device node needs root")


def make_socket(path):
    listening = socket.socket(socket.AF_UNIX)
    listening.bind(path.name)  # relative: a socket's path is short
    return listening


def make_link_to_fifo(path):
    os.mkfifo(path.with_name("fifo"))
    path.symlink_to("fifo")


# What each kind of existing -o is made with and the line refusing it.
REFUSED = {
    "character device": (make_device, "Is a character device"),
    "FIFO": (os.mkfifo, "Is a FIFO"),
    "directory": (os.mkdir, "Is a directory"),
    "socket": (make_socket, "Is a socket"),
    "link to a FIFO": (make_link_to_fifo, "Is a FIFO"),
}


def nodes(folder):
    """What the folder holds, each entry as the node it is."""
    return {name: (status.st_ino, status.st_mode, status.st_rdev)
            for name in os.listdir(folder) for status in [os.lstat(folder / name)]}


@pytest.mark.parametrize("tool", PICTURES)
@pytest.mark.parametrize("kind", REFUSED)
def test_an_output_that_is_no_regular_file_is_refused_and_kept(tool, kind, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make, reason = REFUSED[kind]
    output = tmp_path / "out.png"
    listening = make(output)  # a socket, closed once the tool has run
    try:
        before = nodes(tmp_path)
        result = run(tool, tmp_path, output)
        assert result.returncode == 2
        assert result.stderr.decode().splitlines() == [f"{tool}: can't write {output}: {reason}"]
        assert result.stdout == b""
        after = nodes(tmp_path)
        del after["input"]
        assert after == before
    finally:
        if listening:
            listening.close()


# A link is written through: its target (made if missing) holds the picture,
# the link stays a link.
@pytest.mark.parametrize("tool", PICTURES)
@pytest.mark.parametrize("existing", [True, False])
def test_a_link_is_written_through(tool, existing, tmp_path):
    (tmp_path / "pictures").mkdir()
    target = tmp_path / "pictures" / "target.png"
    if existing:
        target.write_bytes(b"an older picture")
    link = tmp_path / "link.png"
    link.symlink_to("pictures/target.png")
    result = run(tool, tmp_path, link)
    assert result.returncode == 0, result.stderr
    assert link.is_symlink() and os.readlink(link) == "pictures/target.png"
    read_png(target, *PICTURES[tool])
    assert sorted(os.listdir(tmp_path / "pictures")) == ["target.png"]


def brute_peaks(frequencies, levels, spacing, threshold):
    """The peak rule read literally."""
    return [index for index in range(len(levels)) if levels[index] > threshold and all(
        levels[index] > levels[other] if other < index else levels[index] >= levels[other]
        for other in range(len(levels))
        if other != index and abs(frequencies[other] - frequencies[index]) < spacing)]


def test_the_peaks_follow_the_rule_with_repeated_frequencies():
    generator = np.random.default_rng(18)
    for _ in range(300):
        # Few distinct frequencies and levels: repeats and ties are common.
        count = generator.integers(1, 80)
        frequencies = np.sort(generator.integers(0, 12, count)) * 3
        levels = generator.integers(0, 6, count).astype(float) ** 3
        spacing = float(generator.choice([1, 4, 7]))
        peaks, threshold = common.find_peaks(frequencies, levels, spacing)
        assert sorted(peaks) == brute_peaks(frequencies, levels, spacing, threshold)
        assert list(levels[peaks]) == sorted(levels[peaks], reverse=True)


def test_the_range_maximum_is_that_of_the_slice():
    generator = np.random.default_rng(7)
    values = generator.normal(size=300)
    starts = generator.integers(0, 301, 2000)
    ends = generator.integers(0, 301, 2000)
    expected = [values[start:end].max(initial=-np.inf) for start, end in zip(starts, ends)]
    assert list(common.range_max(values, starts, ends)) == expected


@pytest.mark.parametrize("centres, width, low, high", [
    ([10, 11, 12, 50], 5, 0, 100),          # a cluster spread, a loner left alone
    ([0, 1, 2], 5, 0, 100),                 # held off the low edge
    ([99, 100, 100], 5, 0, 100),            # and the high one
    ([0, 0, 0, 0], 25, 0, 100),             # exactly filling the room
    ([31, 31.6, 32, 32.4, 33, 39.5, 40.3, 41, 41.7, 42.5], 0.7, 29.8, 43.7),
])
def test_labels_are_spread_apart_and_kept_in_order(centres, width, low, high):
    placed = common.spread_labels(np.array(centres, dtype=float), width, low, high)
    assert np.all(np.diff(placed) >= width - 1e-9)
    assert placed[0] - width / 2 >= low - 1e-9 and placed[-1] + width / 2 <= high + 1e-9
    # No label is moved that has room where it is wanted.
    for index, centre in enumerate(centres):
        others = [other for other in range(len(centres)) if other != index]
        if all(abs(centres[other] - centre) >= 2 * width for other in others) \
                and low + width / 2 <= centre <= high - width / 2:
            assert placed[index] == pytest.approx(centre)


def test_many_readings_of_one_frequency_take_no_quadratic_time():
    # Every fourth reading a candidate, each with all readings within its
    # spacing: comparing each with its neighbours one by one took some 20 s
    # for 800,000. Checked as growth, in this run: the processor's time of
    # one input sixteen times the size against sixteen small ones, about the
    # same where the comparisons one by one cost sixteen times as much. The
    # two take about as long, so that a loaded machine slows both alike; each
    # the best of a few rounds, in turn.
    def cost(count, times):
        levels = np.zeros(count)
        levels[::4] = 100
        frequencies = np.full(count, 700000)
        started = time.process_time()
        for _ in range(times):
            peaks, _ = common.find_peaks(frequencies, levels, 9000)
            assert list(peaks) == [0]
        return time.process_time() - started

    small, large = float("inf"), float("inf")
    for _ in range(3):
        small = min(small, cost(50000, 16))
        large = min(large, cost(800000, 1))
    assert large < 4 * small, f"16 inputs of 50,000 readings in {small:.4f} s, one of 800,000 in {large:.4f} s"


def same_file(folder, input_path, how):
    """The -o that names the input, spelt as given."""
    if how == "link":
        (folder / "link").symlink_to(input_path.name)
        return folder / "link"
    if how == "hard link":
        os.link(input_path, folder / "hard")
        return folder / "hard"
    return {"itself": input_path, "dotted": folder / "." / input_path.name}[how]


# An -o that would replace the input, or names a folder: refused before any
# work, the input and the folder as they were.
@pytest.mark.parametrize("tool", PICTURES)
@pytest.mark.parametrize("how, standard_input, message", [
    ("itself", False, "it is the input"),
    ("dotted", False, "it is the input"),
    ("link", False, "it is the input"),
    ("hard link", False, "it is the input"),
    ("itself", True, "it is the input"),
    ("a folder's name", False, "Is a directory"),
])
def test_an_output_that_is_the_input_or_a_folder_is_refused(tool, how, standard_input, message, tmp_path):
    source = tmp_path / "input"
    contents = SWEEP.encode() if tool == "plot-sweep" else RECORDING
    source.write_bytes(contents)
    output = f"{tmp_path}/new.png/" if how == "a folder's name" else str(same_file(tmp_path, source, how))
    before = nodes(tmp_path)
    with open(source, "rb") as given:
        result = subprocess.run([TOOLS / tool, "-" if standard_input else source, "-o", output], stdin=given,
                                capture_output=True, timeout=60)
    assert result.returncode == 2
    assert result.stderr.decode().splitlines() == [f"{tool}: can't write {output}: {message}"]
    assert nodes(tmp_path) == before and source.read_bytes() == contents


# Each tool's input with a note on standard error as well as its list.
NOTED = {"plot-sweep": SWEEP.encode() + b"Freq: 6", "plot-if": RECORDING + b"\x01"}


@pytest.mark.parametrize("tool", PICTURES)
@pytest.mark.parametrize("gone", ["stdout", "stderr"])
def test_a_reader_that_goes_away_ends_nothing(tool, gone, tmp_path):
    """The reader of one stream gone before the tool writes (| true): that
    stream's lines are dropped, the other's and the picture come whole, exit 0."""
    source = tmp_path / "input"
    source.write_bytes(NOTED[tool])
    command = [TOOLS / tool, source, "-o", tmp_path / "out.png"]
    whole = subprocess.run(command, capture_output=True, timeout=60)
    assert whole.returncode == 0 and whole.stdout and whole.stderr
    (tmp_path / "out.png").unlink()
    reading, writing = os.pipe()
    os.close(reading)
    try:
        streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, gone: writing}
        result = subprocess.run(command, **streams, timeout=60)
    finally:
        os.close(writing)
    assert result.returncode == 0
    kept = result.stderr if gone == "stdout" else result.stdout
    assert kept == (whole.stderr if gone == "stdout" else whole.stdout)
    read_png(tmp_path / "out.png", *PICTURES[tool])
