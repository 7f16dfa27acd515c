"""What plot-sweep, plot-if and plot-trace share: their one-line errors, the
peak rule, the PNG that is either written whole or not at all, and a stop
that leaves what was not yet written as it was."""

import argparse
import contextlib
import importlib.util
import io
import os
import signal
import stat
import sys
import textwrap
import warnings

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


def printable(text):
    """The text with what a terminal would act on (a line break, an escape
    sequence, a byte that is no character) escaped, so that it stays one line."""
    return "".join(character if character.isprintable()
                   else character.encode("unicode_escape", "backslashreplace").decode() for character in text)


def fail(message):
    """Bad input: one line naming the problem, exit code 2."""
    note(message)
    sys.exit(2)


def note(message):
    emit(sys.stderr, f"{PROGRAM}: {printable(message)}\n")


def emit(stream, text):
    """Writes the text now. A reader that has gone away (| head, | true) is
    no error: the rest of that stream is dropped and the run goes on, as the
    programs' runs do, so that its picture is still written whole."""
    if stream is None:  # started with the stream closed
        return
    try:
        stream.write(text)
        stream.flush()
    except BrokenPipeError:
        # What is left in the buffer then goes nowhere, at exit too.
        os.dup2(os.open(os.devnull, os.O_WRONLY), stream.fileno())


class Arguments(argparse.ArgumentParser):
    """Command-line errors in the same one-line form as every other error."""

    def __init__(self, description):
        paragraphs = (textwrap.fill(" ".join(paragraph.split()), 78) for paragraph in description.split("\n\n"))
        super().__init__(prog=PROGRAM, description="\n\n".join(paragraphs),
                         formatter_class=argparse.RawDescriptionHelpFormatter)

    def error(self, message):
        fail(message)

    def _print_message(self, message, file=None):
        if message:
            emit(file or sys.stderr, message)


def name_of(path):
    """How messages and titles name an input."""
    return "standard input" if path == "-" else path


def open_input(path):
    """The file as a binary stream, or standard input for '-'."""
    if path == "-":
        return sys.stdin.buffer
    try:
        return open(path, "rb")
    except OSError as error:
        fail(f"can't read {path}: {error.strerror}")


def read_input(path):
    """The bytes of a file, or of standard input for '-'."""
    return b"".join(read_pieces(path, -1))  # one piece: joined without a copy


def read_pieces(path, size):
    """The bytes of a file, or of standard input for '-', in pieces of the
    size (the last one shorter)."""
    source = open_input(path)
    try:
        while data := source.read(size):
            yield data
    except OSError as error:
        fail(f"can't read {path}: {error.strerror}")
    finally:
        if source is not sys.stdin.buffer:
            source.close()


def range_max(values, starts, ends):
    """The largest of values[start:end] for each pair, -inf for an empty one.
    A sparse table built one level at a time: level k holds the largest of
    each run of 2**k values, a range of length n is covered by two such runs
    of the level floor(log2 n) (they may overlap), and only one level is held
    at a time, so that memory stays that of the values."""
    result = np.full(len(starts), -np.inf)
    lengths = ends - starts
    levels = np.frexp(np.maximum(lengths, 1))[1] - 1   # floor(log2(length))
    levels[lengths <= 0] = -1
    table = np.asarray(values, dtype=float)
    for level in range(levels.max(initial=-1) + 1):
        if level:
            width = 1 << (level - 1)
            table = np.maximum(table[:-width], table[width:])
        chosen = np.flatnonzero(levels == level)
        result[chosen] = np.maximum(table[starts[chosen]], table[ends[chosen] - (1 << level)])
    return result


def weighted_median(values, counts):
    """The median of the values each repeated its count of times, as
    np.median gives it."""
    order = np.argsort(values, kind="stable")
    values, ends = values[order], np.cumsum(counts[order])
    total = ends[-1]
    low, high = values[np.searchsorted(ends, [(total - 1) // 2, total // 2], side="right")]
    return low if low == high else np.mean([low, high])


def noise(levels, counts=None):
    """The noise floor and spread of PEAK_RULE; with counts, of the levels
    each read its count of times."""
    if counts is None:
        floor = np.median(levels)
        return floor, max(np.median(np.abs(levels - floor)), 1.0)
    floor = weighted_median(levels, counts)
    return floor, max(weighted_median(np.abs(levels - floor), counts), 1.0)


def noise_threshold(levels, counts=None):
    """The level a peak must exceed (see PEAK_RULE)."""
    floor, spread = noise(levels, counts)
    return floor + CLEARANCE * spread


def threshold_label(what, threshold, floor, prefix, unit, step_unit, form):
    """The threshold's legend, in the level's own units: "peak threshold 20
    dBµV: noise floor -4 dBµV + 24 dB"."""
    return (f"{what} threshold {prefix}{threshold:{form}}{unit}: noise floor {floor:{form}}{unit}"
            f" + {threshold - floor:{form}}{step_unit}")


def find_peaks(frequencies, levels, spacing, threshold=None):
    """The peaks (see PEAK_RULE), strongest first, as indices; and the level a
    peak must exceed (by default that of these levels). The frequencies are
    ascending. Time n log n in the levels, however many of them share a
    frequency."""
    if threshold is None:
        threshold = noise_threshold(levels)
    candidates = np.flatnonzero(levels > threshold)
    low = np.searchsorted(frequencies, frequencies[candidates] - spacing, side="right")
    high = np.searchsorted(frequencies, frequencies[candidates] + spacing, side="left")
    level = levels[candidates]
    peaks = candidates[(level > range_max(levels, low, candidates))
                       & (level >= range_max(levels, candidates + 1, high))]
    return peaks[np.argsort(-levels[peaks], kind="stable")], threshold


def spread_labels(centres, width, low, high):
    """Places for labels of one width wanted at the centres (ascending), a
    width apart and all within low to high, as near their centres as can be:
    the least squares fit (pool adjacent violators on the centres less each
    label's offset in a packed row), held within the bounds. The labels fit."""
    offsets = np.arange(len(centres)) * width
    runs = []  # labels pushed together: [sum of wanted places, count]
    for wanted in np.asarray(centres, dtype=float) - offsets:
        runs.append([wanted, 1])
        while len(runs) > 1 and runs[-2][0] * runs[-1][1] > runs[-1][0] * runs[-2][1]:
            total, size = runs.pop()
            runs[-1][0] += total
            runs[-1][1] += size
    fitted = np.concatenate([np.full(size, total / size) for total, size in runs])
    return np.clip(fitted, low + width / 2, high - width / 2 - offsets[-1]) + offsets


def labels_apart(axes, xs, texts, fontsize=8):
    """Where labels at the data positions xs go so that none overlaps its
    neighbours within the axes' width, none further than a label and a half
    from its own place: the indices of those drawn, the strongest first given
    first, and their x in data. Needs the figure laid out first."""
    if not len(xs):
        return np.array([], dtype=int), np.array([])
    renderer = axes.get_figure().canvas.get_renderer()
    sample = axes.text(0, 0, max(texts, key=len), fontsize=fontsize, parse_math=False)
    width = sample.get_window_extent(renderer).width + fontsize  # a gap of about one digit
    sample.remove()
    box = axes.get_window_extent(renderer)
    room = int(box.width // width)
    pixels = axes.transData.transform(np.column_stack([xs, np.zeros(len(xs))]))[:, 0]
    kept, placed = np.array([], dtype=int), np.array([])
    # The strongest first, each kept if it and those kept all fit near their places.
    for index in range(min(len(xs), 10 * room)):
        trial = np.sort(np.append(kept, index))
        trial = trial[np.argsort(pixels[trial], kind="stable")]
        spread = spread_labels(pixels[trial], width, box.x0, box.x1)
        if np.abs(spread - pixels[trial]).max() <= 1.5 * width:
            kept, placed = trial, spread
            if len(kept) == room:
                break
    return kept, axes.transData.inverted().transform(np.column_stack([placed, np.zeros(len(placed))]))[:, 0]


def new_figure(width, height):
    """A figure drawn by Agg, so that no display is needed. matplotlib is
    imported only here: its import is most of a run's time, and bad input is
    refused without it."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(width / 100, height / 100), dpi=100, layout="constrained")
    FigureCanvasAgg(figure)
    return figure


def title(figure, text):
    """The figure's title as written: a file's name may hold a $ or a byte
    that is no character."""
    figure.suptitle("\n".join(printable(line) for line in text.split("\n")), parse_math=False)


def legend_above(axes):
    entries = len(axes.get_legend_handles_labels()[0])
    axes.legend(loc="lower center", bbox_to_anchor=(0.5, 1.0), ncols=min(entries, 3), fontsize=8, frameon=False)


def output_target(path, source=None, data=None):
    """The file a picture may replace: the path's own, or the final target of
    a symbolic link (written through, the link kept). Anything else that
    exists there (a folder, a device, a FIFO, a socket) is refused: renaming
    over it would destroy it. So is the input (source, '-' for standard
    input) and the input's data file (data), under any of their names, and a
    path ending in a separator, which names a folder."""
    if path.endswith(tuple(filter(None, (os.sep, os.altsep)))):
        fail(f"can't write {path}: Is a directory")
    target = os.path.realpath(path)
    try:
        mode = os.stat(target).st_mode
    except FileNotFoundError:
        try:  # a new file: its folder must be there
            os.stat(os.path.dirname(target))
        except OSError as error:
            fail(f"can't write {path}: {error.strerror}")
        return target
    except OSError as error:
        fail(f"can't write {path}: {error.strerror}")
    if not stat.S_ISREG(mode):
        kinds = [(stat.S_ISDIR, "Is a directory"), (stat.S_ISCHR, "Is a character device"),
                 (stat.S_ISBLK, "Is a block device"), (stat.S_ISFIFO, "Is a FIFO"),
                 (stat.S_ISSOCK, "Is a socket")]
        fail(f"can't write {path}: " + next((kind for test, kind in kinds if test(mode)), "Is not a regular file"))
    for read, what in ((source, "it is the input"), (data, "it is the input's data file")):
        if read is not None and same_file(read, target):
            fail(f"can't write {path}: {what}")
    return target


def same_file(read, target):
    """Whether the file read ('-': standard input) is the target, under
    whatever name; not when there is nothing there to read."""
    try:
        found = os.fstat(sys.stdin.fileno()) if read == "-" else os.stat(read)
        return os.path.samestat(found, os.stat(target))
    except (OSError, ValueError):
        return False


# Ctrl-C and its kin, where the system has them: Ctrl-Break on Windows.
STOP_SIGNALS = [getattr(signal, name) for name in ("SIGINT", "SIGTERM", "SIGHUP", "SIGBREAK") if hasattr(signal, name)]

# The outputs not yet in place, as the command line names them: a stop
# leaves each as it was, and says so.
UNWRITTEN = []

# The temporaries that may be there, named before each is made: a stop that
# comes at any moment after removes what is there of them.
TEMPORARIES = []


class Stopped(BaseException):
    """A stop signal, raised where the tool is, so that what it has begun to
    write is removed on the way out; args[0] is the signal."""


def watch_for_stop():
    """From here a stop signal (each unless ignored from the start, as under
    nohup) raises Stopped; a second ends the process at once."""

    def stop(number, frame):
        for each in STOP_SIGNALS:
            signal.signal(each, signal.SIG_DFL)
        raise Stopped(number)

    for number in STOP_SIGNALS:
        if signal.getsignal(number) is not signal.SIG_IGN:
            signal.signal(number, stop)


def end_stopped(stopped):
    """One line naming what was left as it was, then the end that the signal
    gives by default (on Windows, exit code 128 and its number)."""
    number = stopped.args[0]
    for temporary in TEMPORARIES:
        remove_quietly(temporary)
    note("interrupted" + (f"; nothing written to {' or '.join(UNWRITTEN)}" if UNWRITTEN else ""))
    signal.signal(number, signal.SIG_DFL)
    if os.name == "posix":
        os.kill(os.getpid(), number)
    sys.exit(128 + number)


@contextlib.contextmanager
def stops_held():
    """The stop signals held back, where the system can, while an output
    takes its place: a stop finds it in place or not, and says which."""
    if not hasattr(signal, "pthread_sigmask"):
        yield
        return
    before = signal.pthread_sigmask(signal.SIG_BLOCK, STOP_SIGNALS)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, before)


def put_in_place(temporary, target, path):
    """The temporary renamed over the target in one step; path is how the
    command line names it."""
    with stops_held():
        os.replace(temporary, target)
        if path in UNWRITTEN:
            UNWRITTEN.remove(path)


def remove_quietly(path):
    try:
        os.remove(path)
    except OSError:
        pass


def save_png(figure, path, source=None, data=None):
    """Writes the PNG under a temporary name beside its target and renames it,
    so that a failed write leaves no partial picture behind. source and data:
    the input and its data file, which it must not replace (see
    output_target)."""
    output_target(path, source, data)
    image = io.BytesIO()
    with warnings.catch_warnings():
        # A glyph the font lacks is drawn as a box; the warning would only be noise.
        warnings.simplefilter("ignore")
        # No Software tag naming matplotlib's version: the same picture is the same file.
        figure.savefig(image, format="png", metadata={"Software": None})
    target = output_target(path, source, data)  # again, just before it is replaced
    folder, name = os.path.split(target)
    temporary = os.path.join(folder, f".{name}.{os.getpid()}.tmp")
    try:
        with open(temporary, "xb") as written:
            written.write(image.getvalue())
        put_in_place(temporary, target, path)
    except BaseException as error:  # a stop signal too
        remove_quietly(temporary)
        if isinstance(error, OSError):
            fail(f"can't write {path}: {error.strerror}")
        raise


def default_output(path, fallback):
    """Beside the input, with the extension .png; for standard input, fallback."""
    if path == "-":
        return fallback
    return os.path.splitext(path)[0] + ".png"
