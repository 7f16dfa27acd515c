"""The pages' pictures (docs/*.png) are what docs/pictures/draw.sh draws with
the tools as they are: drawn again here, each compared with its page's
picture pixel by pixel."""

import numpy as np
import pytest
from matplotlib import image

from conftest import TOOLS, run_draw
import headless

DOCS = TOOLS.parent / "docs"
# Drawn in Chromium, headless, which draw.sh leaves out where there is none.
BROWSER_DRAWN = {"timeline.png"}
SOLID = 2 / 255  # how far a colour may differ where both pictures are solid around a pixel
EDGE = 0.25      # and elsewhere (text, a line's antialiasing), against its place or a neighbour's


def neighbours(pixels):
    """The picture seen from each of the nine places around a pixel and at
    it, the edges repeated beyond the picture."""
    height, width = pixels.shape[:2]
    padded = np.pad(pixels, ((1, 1), (1, 1), (0, 0)), mode="edge")
    for down in range(3):
        for right in range(3):
            yield padded[down:down + height, right:right + width]


def solid(pixels):
    """Whether each pixel's neighbours all have its colour: inside a bar or a legend's patch."""
    return np.all([(around == pixels).all(axis=2) for around in neighbours(pixels)], axis=0)


def faults(drawn, kept):
    """The pixels where two pictures of one size differ. Where both are solid
    around a pixel, by more than SOLID on a channel: another colour. Elsewhere
    where a pixel of either has no pixel within EDGE of its colour at its
    place or beside it in the other: a text or a mark that moved or went, not
    an edge drawn a pixel over or shaded a little otherwise."""
    near_drawn = np.zeros(drawn.shape[:2], dtype=bool)  # each drawn pixel's colour is near in kept
    near_kept = np.zeros(drawn.shape[:2], dtype=bool)
    for seen_drawn, seen_kept in zip(neighbours(drawn), neighbours(kept)):
        near_drawn |= (np.abs(drawn - seen_kept) <= EDGE).all(axis=2)
        near_kept |= (np.abs(kept - seen_drawn) <= EDGE).all(axis=2)
    apart = np.abs(drawn - kept).max(axis=2) > SOLID
    return np.where(solid(drawn) & solid(kept), apart, ~(near_drawn & near_kept))


@pytest.fixture(scope="module")
def drawn(tmp_path_factory):
    return run_draw("-o", tmp_path_factory.mktemp("pictures"), 100)


def test_the_command_draws_every_picture_of_the_pages(drawn):
    kept = {path.name for path in DOCS.glob("*.png")} - (BROWSER_DRAWN if headless.chromium() is None else set())
    assert sorted(path.name for path in drawn.glob("*")) == sorted(kept)


@pytest.mark.parametrize("picture", sorted(path.name for path in DOCS.glob("*.png")))
def test_a_picture_of_the_pages_is_the_one_the_tools_draw(drawn, picture):
    if picture in BROWSER_DRAWN:
        headless.need()
    new, kept = image.imread(drawn / picture), image.imread(DOCS / picture)
    assert new.shape == kept.shape, f"{picture}: drawn {new.shape[1]} by {new.shape[0]} pixels, " \
                                    f"kept {kept.shape[1]} by {kept.shape[0]}"
    wrong = faults(new, kept)
    rows, columns = np.nonzero(wrong)
    assert len(rows) == 0, (
        f"docs/{picture} is not what the tools draw now: {len(rows)} pixels differ, from x {columns.min()} "
        f"to {columns.max()} and y {rows.min()} to {rows.max()} (drawn: {drawn / picture}); "
        "draw the pages' pictures again: bash docs/pictures/draw.sh")


def legend(entries):
    """A legend's pixels as the tools draw one: the entries (label, colour) in order."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    from matplotlib.patches import Patch

    figure = Figure(figsize=(2, 0.6), dpi=100)
    canvas = FigureCanvasAgg(figure)
    figure.legend(handles=[Patch(color=colour, label=label) for label, colour in entries], fontsize=8,
                  frameon=False, loc="center")
    canvas.draw()
    return np.asarray(canvas.buffer_rgba(), dtype=np.float32) / 255


# Two entries of plot-trace's palette, the second beside another of it that
# differs by 19 steps on a channel at most.
START, STOP = ("CodecStart", "#c49c94"), ("CodecStop", "#aec7e8")


def moved_a_pixel(pixels):
    return np.pad(pixels, ((1, 0), (1, 0), (0, 0)), mode="edge")[:-1, :-1]


def shaded_otherwise(pixels):
    """Each pixel of an edge (not solid) a tenth lighter or darker."""
    shaded, edge = pixels.copy(), ~solid(pixels)
    colour = shaded[:, :, :3]
    colour[edge] = np.clip(colour[edge] + np.where(colour[edge] > 0.5, -0.1, 0.1), 0, 1)
    return shaded


# The comparison itself, on a legend of the tools' kind: alike where only the
# drawing of the glyphs differs (a pixel over, their edges shaded a little
# otherwise), unlike for a fault of the pictures' kind (a colour changed to
# its neighbour in plot-trace's palette, two entries swapped).
@pytest.mark.parametrize("changed, alike", [
    pytest.param(lambda: legend([START, STOP]), True, id="drawn again"),
    pytest.param(lambda: moved_a_pixel(legend([START, STOP])), True, id="a pixel over"),
    pytest.param(lambda: shaded_otherwise(legend([START, STOP])), True, id="shaded otherwise"),
    pytest.param(lambda: legend([START, ("CodecStop", "#9edae5")]), False, id="a colour to its neighbour"),
    pytest.param(lambda: legend([STOP, START]), False, id="two entries swapped"),
])
def test_the_comparison_tells_a_changed_picture_from_another_drawing(changed, alike):
    assert (not faults(changed(), legend([START, STOP])).any()) == alike
