"""What plot-sweep and plot-if share: their one-line errors, the peak rule and
the PNG that is either written whole or not at all."""

import argparse
import importlib.util
import io
import os
import sys
import textwrap

import numpy as np

# matplotlib is imported when the picture is drawn (new_figure), but missing
# it is told at once.
if importlib.util.find_spec("matplotlib") is None:
    raise ImportError("No module named 'matplotlib'", name="matplotlib")

PROGRAM = os.path.basename(sys.argv[0])

# A peak stands this many noise spreads above the noise floor.
CLEARANCE = 6

PEAK_RULE = (
    "A peak is a level higher than every level less than SPACING below it in "
    "frequency and not lower than any less than SPACING above it (of equal ones "
    f"the lowest in frequency counts) that stands more than {CLEARANCE} spreads "
    "above the noise floor: the floor is the median of all the levels, the "
    "spread their median absolute deviation from the floor, at least 1 (one "
    "step of the level, or one dB)."
)


def fail(message):
    """Bad input: one line naming the problem, exit code 2."""
    print(f"{PROGRAM}: {message}", file=sys.stderr)
    sys.exit(2)


def note(message):
    print(f"{PROGRAM}: {message}", file=sys.stderr)


class Arguments(argparse.ArgumentParser):
    """Command-line errors in the same one-line form as every other error."""

    def __init__(self, description):
        paragraphs = (textwrap.fill(" ".join(paragraph.split()), 78) for paragraph in description.split("\n\n"))
        super().__init__(prog=PROGRAM, description="\n\n".join(paragraphs),
                         formatter_class=argparse.RawDescriptionHelpFormatter)

    def error(self, message):
        fail(message)


def read_input(path):
    """The bytes of a file, or of standard input for '-'."""
    try:
        if path == "-":
            return sys.stdin.buffer.read()
        with open(path, "rb") as source:
            return source.read()
    except OSError as error:
        fail(f"can't read {path}: {error.strerror}")


def find_peaks(frequencies, levels, spacing):
    """The peaks (see PEAK_RULE), strongest first, as indices; and the level a
    peak must exceed. The frequencies are ascending."""
    floor = np.median(levels)
    spread = max(np.median(np.abs(levels - floor)), 1.0)
    threshold = floor + CLEARANCE * spread
    peaks = []
    for index in np.flatnonzero(levels > threshold):
        low = np.searchsorted(frequencies, frequencies[index] - spacing, side="right")
        high = np.searchsorted(frequencies, frequencies[index] + spacing, side="left")
        level = levels[index]
        if level > levels[low:index].max(initial=-np.inf) and level >= levels[index + 1:high].max(initial=-np.inf):
            peaks.append(index)
    peaks = np.array(peaks, dtype=int)
    return peaks[np.argsort(-levels[peaks], kind="stable")], threshold


def new_figure(width, height):
    """A figure drawn by Agg, so that no display is needed. matplotlib is
    imported only here: its import is most of a run's time, and bad input is
    refused without it."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(width / 100, height / 100), dpi=100, layout="constrained")
    FigureCanvasAgg(figure)
    return figure


def legend_above(axes):
    axes.legend(loc="lower center", bbox_to_anchor=(0.5, 1.0), ncols=4, fontsize=8, frameon=False)


def save_png(figure, path):
    """Writes the PNG under a temporary name beside it and renames it, so that
    a failed write leaves no partial picture behind."""
    image = io.BytesIO()
    figure.savefig(image, format="png")
    folder, name = os.path.split(path)
    temporary = os.path.join(folder, f".{name}.{os.getpid()}.tmp")
    try:
        with open(temporary, "xb") as target:
            target.write(image.getvalue())
        os.replace(temporary, path)
    except OSError as error:
        try:
            os.remove(temporary)
        except OSError:
            pass
        fail(f"can't write {path}: {error.strerror}")


def default_output(path, fallback):
    """Beside the input, with the extension .png; for standard input, fallback."""
    if path == "-":
        return fallback
    return os.path.splitext(path)[0] + ".png"
