#!/usr/bin/env python3
"""Traced runs appending to one trace at once, group after group, and what
each run kept of its lines.

    python3 tests/appends-at-once.py BUILD [--groups N] [--runs N]

BUILD is a build tree (build/default, build/windows-x86, build/windows-x64);
a Windows build's programs run through Wine, in a prefix of the script's own
under the tree (made on the first run). Each group starts RUNS traced
stepsweeps over the simulated VK-Q250 at its fastest pace (VKSIM_TUNE_US=0)
together, all appending to one fresh trace, and counts per thread: a run's
lines are its thread's, from its @Loaded (which names its own folder) to its
@Unloaded, and must be the calls its own journal holds, in order, each line
whole. A line that is not whole, or of no run's thread, is torn. Prints a
line per damaged group and the totals; exit status 1 when a line was lost or
torn. The suite's TracedTogether.RunsAppendingAtOnceKeepEveryLine is a few
such groups.
"""

import argparse
import difflib
import os
import shutil
import subprocess
import sys
import threading
from pathlib import Path

LIBRARY = "vkq250api.dll"
SEPARATOR = " | "


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Build:
    def __init__(self, tree):
        self.tree = tree.resolve()
        self.windows = (self.tree / "bin" / "stepsweep.exe").exists()
        self.program = "stepsweep.exe" if self.windows else "stepsweep"
        self.environment = dict(os.environ)
        for name in list(self.environment):
            if name.startswith(("VKSIM_", "VKTRACE_")):
                del self.environment[name]
        if self.windows:
            self.environment.update({"WINEPREFIX": str(self.tree / "appends-wine-prefix"), "WINEDEBUG": "-all",
                                     "WINEDLLOVERRIDES": "mscoree,mshtml=", "LC_ALL": "C.UTF-8"})

    def path(self, path):
        return windows_path(path) if self.windows else str(path)

    def lay_out(self, folder):
        """The program with the tracer beside it, the simulated library in maker/."""
        (folder / "maker").mkdir(parents=True)
        shutil.copy(self.tree / "bin" / self.program, folder)
        shutil.copy(self.tree / "trace" / LIBRARY, folder / LIBRARY)
        shutil.copy(self.tree / "bin" / LIBRARY, folder / "maker" / LIBRARY)

    def command(self, folder):
        return (["wine"] if self.windows else []) + [str(folder / self.program)]

    def start_wine(self):
        """One Wine server for all the runs, as the tests keep one up."""
        if not self.windows:
            return None
        subprocess.run(["wineboot", "-i"], env=self.environment, capture_output=True, check=False)
        return subprocess.Popen(["wineserver", "-p", "-f"], env=self.environment,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop_wine(self, server):
        if server is None:
            return
        subprocess.run(["wineserver", "-k"], env=self.environment, capture_output=True, check=False)
        server.wait()


def journal_calls(path):
    """The calls of the simulated library's journal, as a trace has them."""
    calls = []
    for line in path.read_text(errors="replace").splitlines():
        if line and not line.startswith("@"):
            calls.append(line)
    return calls


def run_group(build, folders, trace):
    """The runs started together, each once all are laid out; their exit codes."""
    codes = [None] * len(folders)
    ready = threading.Barrier(len(folders))

    def one(index, folder):
        environment = dict(build.environment)
        environment.update({"VKSIM_TUNE_US": "0", "VKSIM_JOURNAL": build.path(folder / "journal.txt"),
                            "VKTRACE_LIBRARY": build.path(folder / "maker" / LIBRARY),
                            "VKTRACE_JOURNAL": build.path(trace)})
        with open(folder / "stdout.txt", "wb") as out, open(folder / "stderr.txt", "wb") as err:
            ready.wait()
            codes[index] = subprocess.run(build.command(folder), cwd=folder, env=environment, stdout=out,
                                          stderr=err, stdin=subprocess.DEVNULL, timeout=120,
                                          check=False).returncode

    threads = [threading.Thread(target=one, args=(i, f)) for i, f in enumerate(folders)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return codes


def count(build, folders, trace):
    """(lines each run should have, lines kept whole and in place per run, torn lines)."""
    text = trace.read_bytes().decode("utf-8", errors="replace")
    torn = 0 if text.endswith("\n") or not text else 1
    by_thread = {}
    for line in text.splitlines():
        fields = line.split(SEPARATOR)
        stamp = fields[0].split(" ")
        whole = (len(fields) >= 2 and len(stamp) == 2 and stamp[1][:1] == "T" and stamp[1][1:].isdigit()
                 and stamp[0].replace(".", "", 1).isdigit())
        if not whole:
            torn += 1
            continue
        by_thread.setdefault(stamp[1], []).append(fields[1])
    wanted = [["@Loaded " + build.path(folder / "maker" / LIBRARY)] + journal_calls(folder / "journal.txt") +
              ["@Unloaded"] for folder in folders]
    # Each thread is the run whose lines it holds the most of, in order (its
    # @Loaded may be the line it lost).
    matches = {(thread, run): sum(block.size for block in difflib.SequenceMatcher(
        None, seen, lines, autojunk=False).get_matching_blocks())
        for thread, seen in by_thread.items() for run, lines in enumerate(wanted)}
    kept = [0] * len(wanted)
    taken = set()
    for (thread, run), matched in sorted(matches.items(), key=lambda item: -item[1]):
        if thread in taken or kept[run] or not matched:
            continue
        taken.add(thread)
        kept[run] = matched
        torn += len(by_thread[thread]) - matched
    torn += sum(len(seen) for thread, seen in by_thread.items() if thread not in taken)
    expected = [len(lines) for lines in wanted]
    return expected, kept, torn


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", type=Path)
    parser.add_argument("--groups", type=int, default=50)
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()
    build = Build(arguments.build)
    work = build.tree / "appends-at-once"
    shutil.rmtree(work, ignore_errors=True)
    server = build.start_wine()
    damaged = lost = torn_in_all = should = 0
    try:
        for group in range(1, arguments.groups + 1):
            folders = [work / f"group{group}" / f"run{run}" for run in range(1, arguments.runs + 1)]
            for folder in folders:
                build.lay_out(folder)
            trace = work / f"group{group}" / "trace.txt"
            codes = run_group(build, folders, trace)
            expected, kept, torn = count(build, folders, trace)
            should += sum(expected)
            group_lost = sum(expected) - sum(kept)
            if codes != [0] * len(folders) or group_lost or torn:
                damaged += 1
                print(f"group {group}: exit codes {codes}, lines kept per run {kept} of {expected}, "
                      f"{torn} torn", flush=True)
            lost += group_lost
            torn_in_all += torn
    finally:
        build.stop_wine(server)
    print(f"{build.tree.name}: {damaged} of {arguments.groups} groups of {arguments.runs} runs damaged; "
          f"{lost} of {should} lines lost or out of place ({100.0 * lost / max(should, 1):.1f} %), {torn_in_all} torn")
    return 1 if lost or torn_in_all else 0


if __name__ == "__main__":
    sys.exit(main())
