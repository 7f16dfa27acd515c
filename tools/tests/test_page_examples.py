"""The pages' example outputs: each block that README.md and docs/*.md show as
what a command prints, and each figure a sentence quotes from one, held to
what the command prints now. The programs' lines come from the simulated
receiver, which gives the same run for the same settings; vktrace's from the
traces kept in docs/pictures/, laid out as the tracing page's commands leave
theirs (docs/pictures/draw.sh --traces). Every other output block of the
pages is a form or one run's figures, and is listed as such below."""

import os
import re
import subprocess
from dataclasses import dataclass

import pytest

from conftest import BIN, TOOLS, load_tool, run_draw

TOP = TOOLS.parent
PAGES = [TOP / "README.md", *sorted((TOP / "docs").glob("*.md")), TOP / "cmake" / "README-linux.md.in"]

# Each kept trace names the folder of the simulated library it was taken
# with in full; the tracing page shows that folder as its commands name it.
SIMULATOR = "$SIMULATOR"


@dataclass
class Example:
    page: str     # as from the top folder
    after: str    # a text on one line of the page: the block is the first output block after it
    command: str  # what prints the block, run in the laid-out folder
    part: str     # which lines of what it prints the block shows: "all", "first", "last" or "some"


EXAMPLES = [
    Example("README.md", "It takes a few minutes; the build says nothing", "tablesweep", "last"),
    Example("README.md", "simulated band's station at 612 kHz:", "tablesweep", "some"),
    Example("README.md", "on. Its first lines:", "stepsweep", "first"),
    Example("README.md", "as usual. Its whole run,", "ifrecord", "all"),
    Example("docs/programs.md", "of the 1001 frequencies:", "stepsweep", "some"),
    Example("docs/plotting.md", "For the simulated medium-wave band:", "tablesweep | plot-sweep - -o out/mw.png",
            "all"),
    Example("docs/plotting.md", "For the simulated recording",
            "head -c 1280000 out/timeline/ifrecord/IF.pcm | plot-if - -o out/IF.png", "all"),
    Example("docs/simulator.md", "naming the variable, its value and what it accepts",
            "VKSIM_SCAN_ORDER=backwards tablesweep 2>&1 >/dev/null", "all"),
    Example("docs/tracing.md", "A trace of `stepsweep` over the simulated VK-Q250 at its default pace",
            "cat out/fm-trace.txt", "all"),
    Example("docs/tracing.md", "and of `ifrecord`, where the callback runs on the library's thread",
            "cat out/timeline/ifrecord/trace.txt", "some"),
    Example("docs/tracing.md", "vktrace summary out/timeline/stepsweep/trace.txt",
            "vktrace summary out/timeline/stepsweep/trace.txt", "all"),
    Example("docs/tracing.md", "`tablesweep`'s ends with its scan, `ifrecord`'s with its stream",
            "vktrace summary out/timeline/tablesweep/trace.txt | tail -n 1 && "
            "vktrace summary out/timeline/ifrecord/trace.txt | tail -n 1", "all"),
    Example("docs/tracing.md", "vktrace diff out/timeline/stepsweep/trace.txt out/fm-trace.txt ||",
            'vktrace diff out/timeline/stepsweep/trace.txt out/fm-trace.txt || echo "exit status $?"', "all"),
    Example("docs/tracing.md", "The kept `ifrecord` trace twice, as two recordings one after",
            "cat out/timeline/ifrecord/trace.txt out/timeline/ifrecord/trace.txt > out/runs.txt"
            " && cat out/timeline/ifrecord/trace.txt.data out/timeline/ifrecord/trace.txt.data > out/runs.txt.data"
            " && vktrace summary out/runs.txt | grep -E '^(out/|run )'", "all"),
    Example("docs/tracing.md", "vktrace settings out/timeline/tablesweep/trace.txt",
            "vktrace settings out/timeline/tablesweep/trace.txt && vktrace settings out/timeline/stepsweep/trace.txt"
            " && vktrace settings out/timeline/ifrecord/trace.txt", "all"),
    Example("docs/tracing.md", "and for cmd.exe, `vktrace settings --cmd out/timeline/stepsweep/trace.txt`",
            "vktrace settings --cmd out/timeline/stepsweep/trace.txt", "all"),
    Example("docs/tracing.md", "vktrace diff out/timeline/stepsweep/trace.txt out/settled.txt && echo same",
            "vktrace diff out/timeline/stepsweep/trace.txt out/settled.txt && echo same", "all"),
    Example("docs/tracing.md", "would change the answers, and is refused as a",
            "VKSIM_REPLAY=out/fm-trace.txt VKSIM_TUNE_US=0 stepsweep 2>&1 >/dev/null", "all"),
    # The refusals the paragraph above the block names, one each.
    Example("docs/tracing.md", "`VKSIM_REPLAY=/dev/zero` ends at once",
            "echo '0.1 T1 | SetVolume 7 3 -> 1 | 1.0us' > trace.txt"
            " && VKSIM_REPLAY=trace.txt stepsweep 2>&1 >/dev/null"
            " && cp out/fm-trace.txt replayed.txt && VKSIM_REPLAY=replayed.txt tablesweep 2>&1 >/dev/null"
            " && cp out/timeline/ifrecord/trace.txt replayed.txt"
            " && head -c -1 out/timeline/ifrecord/trace.txt.data > replayed.txt.data"
            " && VKSIM_REPLAY=replayed.txt ifrecord 2>&1 >/dev/null"
            " && rm replayed.txt.data && mkdir replayed.txt.data"
            " && VKSIM_REPLAY=replayed.txt ifrecord 2>&1 >/dev/null"
            " && VKSIM_REPLAY=/dev/zero tablesweep 2>&1 >/dev/null", "all"),
    Example("docs/tracing.md", "and the run ends as the programs end on a failing",
            "sed '5s/SetAtten 7 0 /SetAtten 7 1 /' out/fm-trace.txt > edited.txt"
            " && VKSIM_REPLAY=edited.txt VKSIM_REPLAY_PACE=fast stepsweep 2>&1 >/dev/null", "all"),
]

# The output blocks that are no command's fixed output, each a form or one
# run's figures as its page says, each by a text on the line before it.
NOT_HELD = [
    ("README.md", "passed. The summary's form:"),                  # the suite's summary, a form
    ("docs/testing.md", "counts (`N`) and the tests it names an example:"),
    ("docs/bench.md", "plus it. The second, pasted whole from"),  # one run of the bench, dated
    ("docs/tracing.md", "the program, so that a crash loses no call that returned:"),  # a trace line's form
    ("docs/tracing.md", "it is read. `settings` and `diff` keep the trace whole"),     # the usage's synopsis
    ("docs/tracing.md", "tracer unloaded) if the file took none until then:"),         # a lost line's mark, a form
]


def blocks(path):
    """The page's lines, and its fenced blocks: (the index of its opening line, its tag, its lines)."""
    lines = path.read_text().splitlines()
    found, start = [], None
    for number, line in enumerate(lines):
        if line.startswith("```"):
            if start is None:
                start, tag = number, line[3:]
            else:
                found.append((start, tag, lines[start + 1:number]))
                start = None
    return lines, found


def output_block_after(example):
    """The first output block (no language tag) after the line that holds the
    example's text: (its first line's number, its lines)."""
    lines, found = blocks(TOP / example.page)
    anchors = [number for number, line in enumerate(lines) if example.after in line]
    assert anchors, f"{example.page} no longer has the text {example.after!r} that its example follows"
    after = [(start, body) for start, tag, body in found if start > anchors[0] and not tag]
    assert after, f"{example.page} has no output block after {example.after!r}"
    return after[0][0] + 2, after[0][1]


def kept_folders():
    """The folders of the libraries the kept traces loaded, from their @Loaded lines."""
    folders = set()
    for trace in (TOP / "docs" / "pictures").glob("*.txt"):
        loaded = re.match(r"\S+ T\d+ \| @Loaded (.*)/[^/]*$", trace.read_text().split("\n", 1)[0])
        if loaded:
            folders.add(loaded.group(1))
    return folders


def shown(text):
    for folder in kept_folders():
        text = text.replace(folder + "/", SIMULATOR + "/")
    return text


def environment(folder):
    """The pages' commands' set-up, for the build under test, and nothing of the user's."""
    return {"PATH": f"{BIN}{os.pathsep}{TOOLS}{os.pathsep}/usr/bin{os.pathsep}/bin", "LANG": "C.UTF-8",
            "HOME": str(folder), "MPLCONFIGDIR": str(folder / "matplotlib"), "PYTHONDONTWRITEBYTECODE": "1"}


@pytest.fixture(scope="module")
def laid_out(tmp_path_factory):
    return run_draw("--traces", tmp_path_factory.mktemp("pages"), 60)


def printed(folder, command):
    result = subprocess.run(["bash", "-c", command], cwd=folder, env=environment(folder), capture_output=True,
                            text=True, timeout=60)
    return shown(result.stdout)


def to_see(command):
    """One line for a shell in the top folder that prints what the command prints in the pages' folder."""
    return (f"(d=$(mktemp -d) && bash docs/pictures/draw.sh --traces \"$d\" && export PATH=$PWD/build/default/bin:"
            f"$PWD/tools:$PATH && cd \"$d\" && {command})")


def shows(block, lines, part):
    """Whether the block shows those lines: in their order, a "..." of the
    block standing for one line or more, from the first line ("first"), to
    the last ("last"), both ("all") or neither ("some")."""
    pieces, piece = [], []
    for line in block:
        if line == "...":
            pieces.append(piece)
            piece = []
        else:
            piece.append(line)
    pieces.append(piece)
    at = 0
    for index, piece in enumerate(pieces):
        starts = range(at if index == 0 else at + 1, len(lines) - len(piece) + 1)
        if index == 0 and part in ("all", "first"):
            starts = [start for start in starts if start == 0]
        if index == len(pieces) - 1 and part in ("all", "last"):
            starts = [start for start in starts if start == len(lines) - len(piece)]
        start = next((start for start in starts if lines[start:start + len(piece)] == piece), None)
        if start is None:
            return False
        at = start + len(piece)
    return True


# The comparison itself, on an output of four lines.
@pytest.mark.parametrize("block, part, held", [
    (["a", "b", "c", "d"], "all", True),
    (["b", "c", "d"], "all", False),
    (["a", "b", "c"], "all", False),
    (["a", "...", "d"], "all", True),
    (["a", "b", "...", "c", "d"], "all", False),  # "..." stands for one line or more
    (["a", "c", "d"], "all", False),
    (["a", "b"], "first", True),
    (["b", "c"], "first", False),
    (["c", "d"], "last", True),
    (["b", "c"], "last", False),
    (["b", "c"], "some", True),
    (["c", "b"], "some", False),
    (["b", "...", "d"], "some", True),
])
def test_a_block_shows_the_lines_its_page_says_it_shows(block, part, held):
    assert shows(block, ["a", "b", "c", "d"], part) == held


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda example: f"{example.page}: {example.after}")
def test_a_pages_example_is_what_its_command_prints(laid_out, example):
    number, block = output_block_after(example)
    output = printed(laid_out, example.command)
    lines = output.splitlines()
    if shows(block, lines, example.part):
        return
    which = "what" if example.part == "all" else f"{example.part} lines of what"
    named = f" (the kept traces' folder shown as {SIMULATOR})" if SIMULATOR in output else ""
    unknown = [line for line in block if line != "..." and line not in lines]
    seen = f"it prints:\n{output}" if len(lines) <= 60 else \
        f"it prints {len(lines)} lines, without the block's {unknown[0]!r}" if unknown else \
        f"it prints {len(lines)} lines, with the block's in another order or place"
    pytest.fail(f"{example.page}, the block at line {number} (after {example.after!r}) is not {which} its command "
                f"prints now{named}; {seen}\nTo see it, from the top folder: {to_see(example.command)}",
                pytrace=False)


def summary_line(folder, program):
    return printed(folder, f"vktrace summary out/timeline/{program}/trace.txt").splitlines()[-1]


def threshold(figure):
    """The legend's threshold of the picture a tool drew."""
    return [text.get_text() for axes in figure.axes if axes.get_legend()
            for text in axes.get_legend().get_texts() if "threshold" in text.get_text()]


def sweep_threshold(folder, command):
    figure, _, _ = load_tool("plot-sweep").plot("sweep.txt", printed(folder, command).encode(), False)
    return threshold(figure)


def recording_threshold(folder):
    """Of the recording's first 1,280,000 bytes, as the page's picture."""
    part = folder / "out" / "picture.pcm"
    part.write_bytes((folder / "out/timeline/ifrecord/IF.pcm").read_bytes()[:1280000])
    return threshold(load_tool("plot-if").plot(str(part), 256000, False)[0])


def fnv1a(data):
    """The 64-bit FNV-1a checksum, the simulator's @CodecDelivered's."""
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xffffffffffffffff
    return f"{value:016x}"


def delivered(folder, length):
    """The journal's line for a stream that handed out its first bytes, a recording's."""
    recording = (folder / "out/timeline/ifrecord/IF.pcm").read_bytes()
    assert len(recording) >= length
    return f"@CodecDelivered {length} {fnv1a(recording[:length])}"


# Figures a sentence quotes from an output: the page's text, with the
# figures, as the output gives them.
QUOTES = [
    ("docs/tracing.md", "the whole table of 1001 slots in about {} s, some {} a second",
     lambda folder: re.search(r"last ([\d.]+) s, (\d+) slots/s", summary_line(folder, "tablesweep")).groups()),
    ("docs/tracing.md", "The bytes delivered climb at a steady {} kB a second",
     lambda folder: [round(int(re.search(r"(\d+) bytes/s", summary_line(folder, "ifrecord")).group(1)) / 1000)]),
    ("docs/plotting.md", "`{}` for the README's `stepsweep`", lambda folder: sweep_threshold(
        folder, "VKSIM_SETFREQ_FAIL_FREQS=90000000 VKSIM_GETSS_FAIL_FREQS=95900000 stepsweep")),
    ("docs/plotting.md", "`{}` for `tablesweep`", lambda folder: sweep_threshold(folder, "tablesweep")),
    ("docs/plotting.md", "The legend gives the line threshold as `{}`", recording_threshold),
    ("docs/simulator.md", "a default `ifrecord` run that handed out 1,286,144 bytes journals `{}`",
     lambda folder: [delivered(folder, 1286144)]),
]


def unwrapped(text):
    return re.sub(r"\s+", " ", text)


@pytest.mark.parametrize("page, sentence, figures", QUOTES,
                         ids=[f"{page}: {sentence}" for page, sentence, _ in QUOTES])
def test_a_figure_a_page_quotes_is_its_outputs(laid_out, page, sentence, figures):
    expected = unwrapped(sentence.format(*figures(laid_out)))
    if expected not in unwrapped((TOP / page).read_text()):
        pytest.fail(f"{page} should read {expected!r}: the figures it quotes are not those its output gives now",
                    pytrace=False)


def test_every_output_block_of_the_pages_is_held_or_shown_as_one_runs():
    held = {(example.page, output_block_after(example)[0]) for example in EXAMPLES}
    for page, text in NOT_HELD:
        held.add((page, output_block_after(Example(page, text, "", "all"))[0]))
    for path in PAGES:
        _, found = blocks(path)
        page = str(path.relative_to(TOP))
        for start, tag, body in found:
            if not tag and (page, start + 2) not in held:
                pytest.fail(f"{page}, the output block at line {start + 2} ({body[:1]}): held by no example of "
                            "tools/tests/test_page_examples.py, nor listed there as a form or one run's figures",
                            pytrace=False)
