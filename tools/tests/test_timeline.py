"""vktrace timeline: the page's data held to a hand-written trace, its bound
beyond 100000 bars, and the page as a user sees it in Debian's Chromium,
headless: the three programs' kept traces and one whose outside text holds
markup, each opened from disk, drawn, zoomed, panned and clicked; and the
mark of its first drawing that the bench reads."""

import json
import re
import subprocess

import pytest

from conftest import BIN, TOOLS
import headless

PICTURES = TOOLS.parent / "docs" / "pictures"
LIMIT = 100000
DATA = re.compile(r'<script type="application/json" id="trace">(.*?)</script>', re.S)
MARKUP = "<img src=x onerror=window.pwned=1></script><script>window.pwned=2</script>"


def timeline(folder, trace, *more):
    """The page of a trace in the folder, and what vktrace said on standard error."""
    result = subprocess.run([BIN / "vktrace", "timeline", trace, "-o", "page.html", *more], cwd=folder,
                            capture_output=True, timeout=120)
    assert result.returncode == 0, result.stderr.decode()
    return folder / "page.html", result.stderr.decode()


def data_of(page):
    return json.loads(DATA.search(page.read_text()).group(1))


def plant(folder, name, text, data_bytes=0):
    (folder / name).write_text(text)
    if data_bytes:
        (folder / f"{name}.data").write_bytes(bytes(data_bytes))
    return folder / name


def handed_out(text):
    """The bytes a trace's reads delivered, which its data file must hold."""
    delivered = re.findall(r"\| delivered (\d+)", text)
    return int(delivered[-1]) if delivered else 0


# A run of each kind of item: a failed call, a scan of two levels on the
# watch's thread, a callback with a read inside it on the library's.
SMALL = """0.000100 T7 | @Loaded /opt/vk-q210/vkq210api.dll
0.000200 T7 | OpenRadioDevice 0 -> 7 | 150.0us
0.000400 T7 | SetPower 7 1 -> 0 | 1.5us
0.001000 T7 | BlockScan 7 ptr 2 256 1000000 0 0 -> 1 | 80.5us
0.002000 T9 | @ScanLevel 0 10
0.003000 T9 | @ScanLevel 1 20
0.004000 T7 | StopBlockScan 7 -> 1 | 8.0us
0.010000 T7 | CodecStart 7 ptr ptr -> 1 | 70.0us | callback wrapped
0.026000 T8 | CodecRead 7 ptr 4096 -> 4096 | 300.0us | delivered 4096
0.025990 T8 | @CodecCallback | 600.0us | result 0
0.040000 T7 | CodecStop 7 -> 1 | 15.0us
0.041000 T7 | CloseRadioDevice 7 -> 1 | 20.0us
0.041100 T7 | @Unloaded
"""


def test_the_page_holds_a_hand_written_traces_items_whole(tmp_path):
    page, said = timeline(tmp_path, plant(tmp_path, "t.txt", SMALL, 4096))
    assert said == ""
    data = data_of(page)
    lines = SMALL.splitlines()
    # Times in ns from the first item, @Loaded's 0.0001 s; the run ends with @Unloaded.
    assert (data["lines"], data["originNs"], data["spanNs"], data["calls"], data["mergedNs"]) == \
        (13, 100000, 41000000, 9, 0)
    assert data["lanes"] == [[7, "the program's thread"], [9, "the tracer's scan watch"], [8, "the library's thread"]]
    assert data["entries"] == ["OpenRadioDevice", "SetPower", "BlockScan", "StopBlockScan", "CodecStart",
                               "CodecRead", "@CodecCallback", "CodecStop", "CloseRadioDevice"]
    bars = data["bars"]
    # Lane by lane, each by its start: the read lies inside its callback.
    assert list(zip(bars["lane"], bars["entry"], bars["start"], bars["dur"], bars["depth"], bars["failed"],
                    bars["line"])) == [
        (0, 0, 100000, 150000, 0, 0, 2), (0, 1, 300000, 1500, 0, 1, 3), (0, 2, 900000, 80500, 0, 0, 4),
        (0, 3, 3900000, 8000, 0, 0, 7), (0, 4, 9900000, 70000, 0, 0, 8), (0, 7, 39900000, 15000, 0, 0, 11),
        (0, 8, 40900000, 20000, 0, 0, 12), (2, 6, 25890000, 600000, 0, 0, 10), (2, 5, 25900000, 300000, 1, 0, 9)]
    assert bars["text"] == [lines[line - 1] for line in bars["line"]]
    # The fill counts a scan's levels; the bytes are counted when the read ends.
    assert [(c["name"], c["at"], c["value"], c["mergedNs"]) for c in data["counters"]] == [
        ("table filled", [1900000, 2900000], [1, 2], 0), ("bytes delivered", [26200000], [4096], 0)]
    assert data["flags"] == {"all": 2, "lane": [0, 0], "at": [0, 41000000], "kind": ["mark", "mark"], "line": [1, 13],
                             "text": ["@Loaded /opt/vk-q210/vkq210api.dll", "@Unloaded"]}
    assert data["table"] == [
        ["thread", "entry point", "calls", "failed", "total s", "median us", "p99 us", "longest us"],
        ["T8", "@CodecCallback", "1", "0", "0.001", "600.0", "600.0", "600.0"],
        ["T8", "CodecRead", "1", "0", "0.000", "300.0", "300.0", "300.0"],
        ["T7", "OpenRadioDevice", "1", "0", "0.000", "150.0", "150.0", "150.0"],
        ["T7", "BlockScan", "1", "0", "0.000", "80.5", "80.5", "80.5"],
        ["T7", "CodecStart", "1", "0", "0.000", "70.0", "70.0", "70.0"],
        ["T7", "CloseRadioDevice", "1", "0", "0.000", "20.0", "20.0", "20.0"],
        ["T7", "CodecStop", "1", "0", "0.000", "15.0", "15.0", "15.0"],
        ["T7", "StopBlockScan", "1", "0", "0.000", "8.0", "8.0", "8.0"],
        ["T7", "SetPower", "1", "1", "0.000", "1.5", "1.5", "1.5"]]


def test_departures_are_flagged_and_markup_stays_json_text(tmp_path):
    trace = ("0.000100 T7 | @NotLoaded " + MARKUP + "\n"
             "0.000200 T7 | @Missing OpenRadioDevice 0 -> 0\n"
             "0.000300 T7 | @Unloaded\n")
    page, _ = timeline(tmp_path, plant(tmp_path, "t.txt", trace))
    text = page.read_text()
    # Nothing of the trace ends the data's element or starts one.
    element = DATA.search(text).group(1)
    assert not set("<>&") & set(element), element
    flags = data_of(page)["flags"]
    assert list(zip(flags["kind"], flags["text"])) == [
        ("departure", "@NotLoaded " + MARKUP), ("departure", "@Missing OpenRadioDevice 0 -> 0"), ("mark", "@Unloaded")]


def test_beyond_the_limit_the_calls_of_a_thread_are_merged_per_span(tmp_path):
    # 150000 calls 10 us apart: a span of 8 us holds one each (too many
    # bars), 16 us the first that fits, 93750 bars, said once.
    calls = 150000
    trace = "".join(f"{k * 10 // 1000000}.{k * 10 % 1000000:06d} T7 | SetPower 7 1 -> {k % 2} | 2.0us\n"
                    for k in range(calls))
    page, said = timeline(tmp_path, plant(tmp_path, "t.txt", trace))
    data = data_of(page)
    spans = {k * 10 // 16 for k in range(calls)}
    assert (data["calls"], data["mergedNs"], len(data["bars"]["start"])) == (calls, 16000, len(spans))
    assert len(spans) <= LIMIT
    assert said == (f"vktrace: timeline: {calls} calls and callbacks, more than the {LIMIT} bars a page keeps "
                    f"exactly: those of a thread merged per 16 us, {len(spans)} bars\n")
    # Each bar from its first call's start to its last one's end; all the
    # calls in one bar or another, the failed ones counted.
    bars = data["bars"]
    first = {}
    for k in range(calls):
        first.setdefault(k * 10 // 16, k)
    assert bars["start"][:3] == [first[0] * 10000, first[1] * 10000, first[2] * 10000]
    merged = [re.match(r"(\d+) calls? merged, lines (\d+) to (\d+), (\d+) failed", text).groups()
              for text in bars["text"]]
    assert sum(int(m[0]) for m in merged) == calls
    assert sum(int(m[3]) for m in merged) == calls // 2
    assert [bars["dur"][i] for i in range(2)] == [(int(merged[i][0]) - 1) * 10000 + 2000 for i in range(2)]


# ---- the page in a browser

@pytest.fixture(scope="module")
def browser():
    with headless.started() as opened:
        yield opened


def kept_traces(folder):
    """The three programs' kept traces, each with a data file of the bytes it handed out."""
    for program in ("tablesweep", "stepsweep", "ifrecord"):
        text = (PICTURES / f"trace-{program}.txt").read_text()
        plant(folder, f"{program}.txt", text, handed_out(text))
    trace = (PICTURES / "trace-stepsweep.txt").read_text().splitlines(keepends=True)
    trace[0] = trace[0].split("@Loaded ")[0] + "@Loaded /opt/" + MARKUP + "/vkq250api.dll\n"
    plant(folder, MARKUP.replace("/", "|") + ".txt", "".join(trace))
    return ["tablesweep", "stepsweep", "ifrecord", MARKUP.replace("/", "|")]


def opened(browser, folder, name):
    """The page of a trace in the folder, opened afresh, and its data and state."""
    subfolder = folder / name.replace("<", "_")
    subfolder.mkdir(exist_ok=True)
    for file in folder.glob(f"{name}.txt*"):
        (subfolder / file.name).write_bytes(file.read_bytes())
    page, _ = timeline(subfolder, f"{name}.txt")
    browser.events.clear()
    url = browser.open(page)
    return url, data_of(page), json.loads(browser.after_frame("JSON.stringify(timeline.state())"))


def state(browser):
    return json.loads(browser.after_frame("JSON.stringify(timeline.state())"))


def moved(browser, before):
    """The view once the page has taken the input just sent: the browser
    hands a wheel or a drag on some frames later, so frames are waited
    for until the view moves, a few hundred at most."""
    for _ in range(300):
        view = state(browser)["view"]
        if view != before:
            return view
    return view


def click_bar(browser, data, bar):
    """What a click on the bar shows, once the wheel has zoomed in on it
    until it is some pixels wide, or as far as the page zooms."""
    width = browser.evaluate("document.getElementById('lanes').getBoundingClientRect().width")
    for _ in range(30):
        where = json.loads(browser.after_frame(f"JSON.stringify(timeline.where({bar}))"))
        view = state(browser)["view"]
        if (view["to"] - view["from"]) / width < data["bars"]["dur"][bar] / 8 or view["to"] - view["from"] <= 1000:
            break
        browser.wheel(where["x"], where["y"], -600)
        moved(browser, view)
    browser.click(where["x"], where["y"])
    return state(browser)["picked"]


@pytest.mark.parametrize("index", range(4), ids=["tablesweep", "stepsweep", "ifrecord", "markup"])
def test_a_user_sees_lanes_zooms_pans_and_reads_a_bars_line(browser, tmp_path, index):
    name = kept_traces(tmp_path)[index]
    url, data, seen = opened(browser, tmp_path, name)
    assert seen["lanes"] == len(data["lanes"]) and seen["bars"] == len(data["bars"]["lane"])
    assert seen["drawn"]["bars"] > 0 and seen["drawn"]["flags"] == len(data["flags"]["at"])
    whole = seen["view"]["to"] - seen["view"]["from"]

    # The wheel zooms in around the pointer, a key out again, 0 to the whole run.
    box = json.loads(browser.evaluate("JSON.stringify(document.getElementById('lanes').getBoundingClientRect())"))
    middle_x, middle_y = box["x"] + box["width"] * 0.6, box["y"] + box["height"] / 2
    browser.wheel(middle_x, middle_y, -600)
    zoomed = moved(browser, seen["view"])
    assert zoomed["to"] - zoomed["from"] < whole / 2
    browser.key("-")
    wider = moved(browser, zoomed)
    assert wider["to"] - wider["from"] > zoomed["to"] - zoomed["from"]
    # A drag to the right shows what lies before, the span kept.
    browser.drag(middle_x, middle_y, 200)
    dragged = moved(browser, wider)
    assert dragged["from"] < wider["from"]
    assert dragged["to"] - dragged["from"] == pytest.approx(wider["to"] - wider["from"])
    browser.key("0")
    assert moved(browser, dragged) == seen["view"]

    # A bar well inside the run, zoomed in on and clicked.
    lines = (tmp_path / f"{name}.txt").read_text().splitlines()
    bar = len(data["bars"]["line"]) // 2
    assert click_bar(browser, data, bar) == lines[data["bars"]["line"][bar] - 1]

    # The first flag, @Loaded, clicked: its line as text.
    browser.key("0")
    flag = json.loads(browser.after_frame("JSON.stringify(timeline.whereFlag(0))"))
    browser.click(flag["x"], flag["y"])
    assert state(browser)["picked"] == lines[0].split(" | ", 1)[1]

    shown = json.loads(browser.evaluate(
        "JSON.stringify({title: document.getElementById('title').textContent, images: document.images.length,"
        " scripts: document.scripts.length, pwned: window.pwned === undefined ? null : window.pwned,"
        " cookie: document.cookie})"))
    assert shown == {"title": f"{name}.txt", "images": 0, "scripts": 2, "pwned": None, "cookie": ""}
    assert browser.errors() == []
    assert browser.requests() == [url]


def test_a_click_on_each_bar_of_a_hand_written_trace_shows_its_line(browser, tmp_path):
    # At the whole run each of the nine bars has a column of its own: all
    # drawn, none as one with another; each, zoomed in on, clicked.
    page, _ = timeline(tmp_path, plant(tmp_path, "t.txt", SMALL, 4096))
    browser.events.clear()
    url = browser.open(page)
    seen = state(browser)
    assert (seen["lanes"], seen["bars"], seen["drawn"]["bars"], seen["drawn"]["shared"], seen["drawn"]["flags"]) == \
        (3, 9, 9, 0, 2)
    lines = SMALL.splitlines()
    data = data_of(page)
    for bar, line in enumerate(data["bars"]["line"]):
        browser.evaluate("timeline.reset()")
        assert click_bar(browser, data, bar) == lines[line - 1]
    assert browser.errors() == []
    assert browser.requests() == [url]


@pytest.mark.parametrize("mark, path, said, status", [
    ("timeline-drawn", None, re.compile(r"\d+\.\d\n"), 0),
    ("no-such-mark", None, re.compile(""), 1),
    ("timeline-drawn", "/nonexistent", re.compile("not run: no chromium on PATH\n"), 3),
], ids=["drawn", "no-mark", "no-chromium"])
def test_the_bench_reads_when_the_page_first_drew(tmp_path, mark, path, said, status):
    # The bench's browser row: the page's own mark after its first drawing,
    # read by headless.py's command; without Chromium, "not run" and why.
    if path is None:
        headless.need()
    page, _ = timeline(tmp_path, plant(tmp_path, "t.txt", SMALL, 4096))
    environment = None if path is None else {"PATH": path}
    result = subprocess.run([TOOLS / "tests" / "headless.py", "mark", page, mark], capture_output=True, text=True,
                            env=environment, timeout=headless.PATIENCE)
    assert (result.returncode, bool(said.fullmatch(result.stdout))) == (status, True), result.stderr
