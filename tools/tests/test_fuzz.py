"""Random and extreme inputs for both tools: each run draws (exit 0 and a PNG)
or refuses (exit 2 and one line), never another exit, never a traceback. The
cases are made from a fixed seed, so that a failure is a case to rerun."""

import os
import random
from concurrent.futures import ThreadPoolExecutor

import pytest

from conftest import read_png, run_tool

CASES_PER_TOOL = 24
SIZES = {"plot-sweep": (1200, 600), "plot-if": (1200, 900)}


def number(generator):
    """A number's digits: mostly plausible, sometimes absurdly long."""
    digits = generator.choice([1, 2, 3, 6, 9, 15, 16, 19, 20, 400, 4301])
    return generator.choice(["", "-"]) + "".join(generator.choice("0123456789") for _ in range(digits))


def sweep_line(generator, program):
    frequency, level = number(generator).lstrip("-"), number(generator)
    readings = {
        "tablesweep": [f"Freq: {frequency}\tRAW:{level.lstrip('-')}",
                       f"Freq: {generator.randrange(600000, 800000, 1000)}\tRAW:{generator.randrange(256)}"],
        "stepsweep": [f"{frequency} - SS={level}   RawSS=1   AGC=0   RSSI={number(generator)}",
                      f"{generator.randrange(88000000, 108000000, 20000)} - SS={generator.randrange(-20, 90)}   "
                      f"RawSS=0   AGC=0   RSSI={generator.randrange(-120, 0)}"],
    }[program]
    return generator.choice(readings + [
        f"Error while {generator.choice(['reading SS for', 'pipelining', 're-pipelining'])} {frequency}..",
        f"Stop requested; the block scan ends before {frequency} Hz",
        "".join(chr(generator.randrange(0x110000)) for _ in range(generator.randrange(40))),
    ]) + generator.choice(["", "", "\r"])


def sweep_case(generator):
    """A sweep's text: a program's lines with and without sense, or a band of
    its readings, repeated, at one level; cut anywhere; rarely both programs'."""
    if generator.random() < 0.5:
        programs = ["tablesweep", "stepsweep"]
        if generator.random() > 0.1:
            programs = [generator.choice(programs)]
        text = "\n".join(sweep_line(generator, generator.choice(programs))
                         for _ in range(generator.randrange(1, 60))) + "\n"
    else:
        step = generator.choice([1, 1000, 20000])
        readings = [(600000 + step * (index % 50), generator.choice([5, generator.randrange(256)]))
                    for index in range(generator.randrange(1, 3000))]
        text = "".join(f"Freq: {frequency}\tRAW:{level}\n" for frequency, level in readings)
    text = text.encode("utf-8", "surrogatepass")
    if generator.random() < 0.2:
        text = text[:generator.randrange(len(text) + 1)]
    if generator.random() < 0.1:
        text = bytes(generator.randrange(256) for _ in range(generator.randrange(3000)))
    return text, generator.choice([[], ["--rssi"]])


def rate(generator):
    return generator.choice([
        "256000", "1", "0.5", "1e12", "1e13", "1e-308", "1e308", "inf", "-0", "0x10", "1_000", " 5 ",
        f"{generator.uniform(1, 10)}e{generator.randrange(-330, 330)}", f"{generator.uniform(1, 1e6):.3f}"])


def recording_case(generator):
    """A recording: noise, silence, full scale, a tone, an odd byte, a few
    samples; at a rate from the plausible to the absurd."""
    count = generator.choice([0, 1, 2, 3, 100, 4095, 4097, 20000, 70000])
    kind = generator.choice(["noise", "silence", "full scale", "tone"])
    if kind == "noise":
        data = bytes(generator.randrange(256) for _ in range(2 * count))
    elif kind == "silence":
        data = bytes(2 * count)
    elif kind == "full scale":
        data = b"\x00\x80\xff\x7f" * (count // 2)
    else:
        period = generator.randrange(2, 64)
        data = b"".join(int(30000 * ((index % period) < period / 2) - 15000).to_bytes(2, "little", signed=True)
                        for index in range(count))
    if generator.random() < 0.3:
        data += b"\x01"
    arguments = ["--rate", rate(generator)] if generator.random() < 0.7 else []
    if generator.random() < 0.3:
        arguments.append("--spectrogram")
    return data, arguments


# Inputs that once ended in a traceback, then random ones.
FIXED = [
    ("plot-sweep", ("Freq: " + "9" * 4301 + "\tRAW:1\n").encode(), [], b"input.txt"),
    ("plot-sweep", b"Freq: 600000\tRAW:" + b"9" * 400 + b"\n", [], b"input.txt"),
    ("plot-sweep", b"Error while reading SS for " + b"1" * 5000 + b"..\nFreq: 600000\tRAW:1\n", [], b"input.txt"),
    ("plot-sweep", b"Freq: 600000\tRAW:1\n", [], b"band $\\frac$.txt"),
    ("plot-if", bytes(8192), ["--rate=1e-308"], b"IF.pcm"),
    ("plot-if", bytes(8192), ["--rate=1e308"], b"IF.pcm"),
    ("plot-if", bytes(range(256)) * 32, [], b"IF $\\frac$.pcm"),
]


def cases():
    generator = random.Random(18)
    made = list(FIXED)
    for tool, case in (("plot-sweep", sweep_case), ("plot-if", recording_case)):
        for _ in range(CASES_PER_TOOL):
            data, arguments = case(generator)
            name = generator.choice([b"input", b"input", b"in\nput", b"in\x1b[2Jput", b"\xff-input", b"-"])
            made.append((tool, data, arguments, name))
    return made


CASES = cases()


@pytest.fixture(scope="module")
def results(tmp_path_factory):
    """Every case run once, as many at a time as there are processors."""
    base = tmp_path_factory.mktemp("cases")

    def run(index):
        tool, data, arguments, name = CASES[index]
        folder = base / f"case{index}"
        folder.mkdir()
        if name != b"-":
            with open(os.path.join(os.fsencode(folder), name), "wb") as recording:
                recording.write(data)
        return folder, run_tool(tool, os.fsdecode(name), "-o", "out.png", *arguments,
                                stdin=data if name == b"-" else b"", folder=folder)

    with ThreadPoolExecutor(os.cpu_count()) as pool:
        return list(pool.map(run, range(len(CASES))))


@pytest.mark.parametrize("index", range(len(CASES)))
def test_a_run_draws_or_refuses_in_one_line(results, index):
    tool, data, arguments, name = CASES[index]
    folder, result = results[index]
    stderr = result.stderr.decode(errors="replace")
    case = f"case {index}: {tool} {arguments} on {len(data)} bytes named {name!r}"
    assert "Traceback" not in stderr, case
    assert result.returncode in (0, 2), case
    if result.returncode == 2:
        assert len(stderr.splitlines()) == 1 and stderr.startswith(f"{tool}: "), (case, stderr)
        assert result.stdout == b"", case
        assert not (folder / "out.png").exists(), case
    else:
        # Notes only, each the tool's own line: no warning of a library's.
        assert all(line.startswith(f"{tool}: ") for line in stderr.splitlines()), (case, stderr)
        width, height = SIZES[tool]
        read_png(folder / "out.png", width, height + (400 if "--spectrogram" in arguments else 0))
        for line in result.stdout.decode().splitlines():
            frequency, level = line.split("\t")
            int(frequency), float(level)
