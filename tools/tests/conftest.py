"""Shared by the tools' tests: running the built programs against the simulated
receiver, running a tool, and looking at the PNG it wrote."""

import importlib.machinery
import importlib.util
import os
import signal
import subprocess
import sys
from pathlib import Path

import pytest
from matplotlib import image

BIN = Path(os.environ["RADIO_BIN_DIR"])
TOOLS = Path(__file__).resolve().parent.parent
DRAW = TOOLS.parent / "docs" / "pictures" / "draw.sh"
# plot-trace reads traces with vktrace, found on PATH: the build's under test.
os.environ["PATH"] = f"{BIN}{os.pathsep}{os.environ.get('PATH', '')}"


def program_environment(settings):
    """The simulator's defaults, then the given settings."""
    environment = {name: value for name, value in os.environ.items() if not name.startswith("VKSIM_")}
    environment.update(settings)
    return environment


def run_program(program, settings, folder, stop_at=None):
    """Runs a built program in the folder and returns its output. With stop_at,
    sends Ctrl-C's signal once a line starting with that text has come."""
    process = subprocess.Popen([BIN / program], cwd=folder, env=program_environment(settings),
                               stdout=subprocess.PIPE, text=True)
    lines = []
    for line in process.stdout:
        lines.append(line)
        if stop_at and line.startswith(stop_at):
            process.send_signal(signal.SIGINT)
            stop_at = None
    assert process.wait(timeout=60) == 0
    return "".join(lines)


def run_draw(option, folder, timeout):
    """Runs the command of the pages' pictures (docs/pictures/draw.sh) into
    the folder, -o to draw the pictures, --traces to lay out the kept traces."""
    result = subprocess.run(["bash", DRAW, option, folder, "--bin", BIN], capture_output=True, text=True,
                            timeout=timeout)
    assert result.returncode == 0, result.stderr
    return folder


def run_tool(tool, *arguments, stdin="", folder=None):
    """Runs a tool as a user would, through its first line."""
    if isinstance(stdin, str):
        stdin = stdin.encode()
    return subprocess.run([TOOLS / tool, *map(str, arguments)], input=stdin, cwd=folder,
                          capture_output=True, timeout=60)


def load_tool(tool):
    """A tool's code as a module, to look at what it draws."""
    sys.path.insert(0, str(TOOLS))
    loader = importlib.machinery.SourceFileLoader(Path(tool).stem.replace("-", "_"), str(TOOLS / tool))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def peak_memory(tool, *arguments):
    """Runs a tool and returns its exit code and its peak resident memory in
    MB, measured by a process of its own that waits for it alone."""
    measure = ("import resource, subprocess, sys; "
               "code = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode; "
               "print(code, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024)")
    result = subprocess.run([sys.executable, "-c", measure, TOOLS / tool, *map(str, arguments)],
                            capture_output=True, text=True, timeout=120)
    code, megabytes = result.stdout.split()
    return int(code), float(megabytes)


def listed(stdout):
    """A tool's list: (frequency in Hz, level as printed), in its order."""
    return [(int(frequency), level) for frequency, level in
            (line.split("\t") for line in stdout.decode().splitlines())]


def read_png(path, width, height):
    """The picture's pixels, once it has proved a valid PNG of that size."""
    pixels = image.imread(path, format="png")
    assert pixels.shape[:2] == (height, width)
    return pixels


def assert_apart(figure, texts):
    """The texts, as the picture draws them, overlap neither each other nor
    the figure's edges."""
    figure.draw_without_rendering()
    renderer = figure.canvas.get_renderer()
    boxes = [text.get_window_extent(renderer) for text in texts]
    for index, box in enumerate(boxes):
        assert figure.bbox.contains(box.x0, box.y0) and figure.bbox.contains(box.x1, box.y1), texts[index]
        for other in range(index):
            assert not box.overlaps(boxes[other]), (texts[index], texts[other])


def assert_refused(result, message, folder, before):
    """Bad input: exit code 2, one line naming the problem, nothing written."""
    assert result.returncode == 2
    assert result.stderr.decode().splitlines() == [message]
    assert result.stdout == b""
    assert sorted(os.listdir(folder)) == before


@pytest.fixture(scope="session")
def run_folder(tmp_path_factory):
    return tmp_path_factory.mktemp("runs")
