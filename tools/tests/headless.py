#!/usr/bin/python3
"""Debian's Chromium, headless, driven through its DevTools protocol over a
pair of pipes (--remote-debugging-pipe: file descriptors 3 and 4, each
message JSON ended by a NUL), so that nothing but the standard library is
needed. It opens a page from disk and keeps what the page did that a user
would see or a page must not do: its console's errors, its exceptions, the
requests it made.

As a command, it takes a screenshot of a page (docs/pictures/draw.sh), or
says in milliseconds when, from its opening, the page set a performance mark
of the name (the bench); where Chromium is missing or can't run, that says
"not run" and why, exit status 3:
    python3 headless.py screenshot PAGE PNG WIDTH HEIGHT
    python3 headless.py mark PAGE NAME
"""

import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# Long enough for a slow machine; a guard against a browser that hangs, not a measure.
PATIENCE = 120


def chromium():
    """The browser's path, or None where there is none."""
    return shutil.which("chromium")


def need():
    """Skips a test where there is no Chromium, with the reason; in CI
    (CI=true), where the suite's needs are installed, fails it."""
    if chromium() is None:
        refuse("no chromium on PATH (Debian: apt-get install chromium)")


def refuse(reason):
    import pytest
    if os.environ.get("CI") == "true":
        pytest.fail(reason)
    pytest.skip(reason)


def started(width=1400, height=900):
    """A browser for a test, or the test skipped where Chromium can't run."""
    need()
    try:
        return Browser(width, height)
    except (OSError, RuntimeError) as why:
        refuse(f"chromium can't run here: {why}")


class Browser:
    """One headless browser with one tab."""

    def __init__(self, width=1400, height=900):
        self.folder = tempfile.mkdtemp(prefix="headless-")
        # Each end moved above the descriptors the child's are copied to.
        to_read, to_browser = (fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10) for fd in os.pipe())
        from_browser, to_us = (fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10) for fd in os.pipe())

        def child():
            os.dup2(to_read, 3)
            os.dup2(to_us, 4)

        arguments = [chromium(), "--headless", "--remote-debugging-pipe", "--no-first-run",
                     "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--hide-scrollbars", "--force-device-scale-factor=1", "--font-render-hinting=none",
                     f"--user-data-dir={self.folder}", f"--window-size={width},{height}"]
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")  # Chromium's sandbox refuses root
        self.log = open(Path(self.folder) / "chromium.log", "wb")
        self.process = subprocess.Popen(arguments + ["about:blank"], stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log, preexec_fn=child, close_fds=False)
        for fd in (to_read, to_us):
            os.close(fd)
        self.writer, self.reader = to_browser, from_browser
        self.buffer = b""
        self.events = []
        self.next_id = 0
        self.session = None
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.send(f"{domain}.enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except (OSError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.writer)
        os.close(self.reader)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _message(self):
        while b"\0" not in self.buffer:
            ready, _, _ = select.select([self.reader], [], [], PATIENCE)
            chunk = os.read(self.reader, 1 << 20) if ready else b""
            if not chunk:
                raise RuntimeError("the browser said nothing more: " + self.browser_log())
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def browser_log(self):
        self.log.flush()
        return (Path(self.folder) / "chromium.log").read_text(errors="replace")[-2000:]

    def send(self, method, params=None, session=True):
        """A command's result; the events that came before it are kept."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.writer, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method):
        """The first event of the method not yet waited for."""
        while True:
            for index, event in enumerate(self.events):
                if event.get("method") == method and not event.get("waited"):
                    event["waited"] = True
                    return event
            self.events.append(self._message())

    def open(self, path):
        url = Path(path).resolve().as_uri()
        self.send("Page.navigate", {"url": url})
        self.wait_for("Page.loadEventFired")
        return url

    def evaluate(self, expression):
        """The expression's value, a promise awaited, as JSON."""
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def after_frame(self, expression):
        """The expression's value once the page has drawn its next frame."""
        return self.evaluate(f"new Promise(done => requestAnimationFrame(() => requestAnimationFrame("
                             f"() => done({expression}))))")

    def mouse(self, kind, x, y, **more):
        self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, **more})

    def click(self, x, y):
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, button="left", clickCount=1)
        self.mouse("mouseReleased", x, y, button="left", clickCount=1)

    def drag(self, x, y, dx):
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, button="left", clickCount=1)
        for step in range(1, 6):
            self.mouse("mouseMoved", x + dx * step / 5, y, button="left", buttons=1)
        self.mouse("mouseReleased", x + dx, y, button="left", clickCount=1)

    def wheel(self, x, y, delta):
        self.mouse("mouseWheel", x, y, deltaX=0, deltaY=delta)

    def key(self, key):
        self.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": key, "text": key})
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key})

    def screenshot(self, png):
        Path(png).write_bytes(base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"]))

    def errors(self):
        """What the page's console and exceptions said of errors and of what
        its policy refused."""
        said = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                said.append(json.dumps(params["exceptionDetails"])[:500])
            elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "warning", "assert"):
                said.append(json.dumps(params["args"])[:500])
            elif method == "Log.entryAdded" and params["entry"]["level"] in ("error", "warning"):
                said.append(params["entry"]["text"])
        return said

    def requests(self):
        """Every URL the page asked for."""
        return [event["params"]["request"]["url"] for event in self.events
                if event.get("method") == "Network.requestWillBeSent"]


def mark(page, name):
    if chromium() is None:
        print("not run: no chromium on PATH")
        return 3
    try:
        browser = Browser()
    except (OSError, RuntimeError) as why:
        print(f"not run: chromium can't run here: {str(why).splitlines()[0]}")
        return 3
    with browser:
        browser.open(page)
        # From the page's time origin, its navigation's start.
        at = browser.evaluate(f"performance.getEntriesByName({json.dumps(name)})[0]?.startTime ?? null")
        if at is None or browser.errors():
            print("\n".join(browser.errors() or [f"{page}: no mark {name}"]), file=sys.stderr)
            return 1
        print(f"{at:.1f}")
    return 0


def main(arguments):
    if len(arguments) == 3 and arguments[0] == "mark":
        return mark(arguments[1], arguments[2])
    if len(arguments) != 5 or arguments[0] != "screenshot":
        print("\n".join(line.strip() for line in __doc__.strip().splitlines()[-2:]), file=sys.stderr)
        return 2
    _, page, png, width, height = arguments
    with Browser(int(width), int(height)) as browser:
        browser.open(page)
        browser.after_frame("0")
        browser.screenshot(png)
        if browser.errors():
            print("\n".join(browser.errors()), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
