#!/usr/bin/env bash
# Sums the JUnit files of the legs of run-all.sh into one summary: a row per
# leg with what it ran; the failed tests, each with the file that holds its
# output; the skipped tests by reason, each reason once with how many and
# which tests of which legs; and a last line "total: N passed, N failed,
# N skipped" over every leg.
#
# bash tests/summarize.sh <leg>|<what it ran>|<JUnit file, "not run: reason" or "failed: reason"> ...
# A leg whose file is missing (it ended before it wrote one) counts as one
# failure, as does a leg "failed: reason" (its build failed, say).
#
# A failed test's output, from its leg's JUnit file, goes to
# failed/<leg>.<test>.log beside that file; the logs of a leg's earlier run go
# first. A test that CTest could not start (a fixture it needs failed, its
# program is missing) counts as failed, as CTest counts it.
set -euo pipefail

# The folder of each leg's failed tests' logs, made empty of that leg's.
for leg in "$@"; do
  IFS='|' read -r name what file <<<"${leg}"
  [[ ${file} != "not run: "* && ${file} != "failed: "* && -s ${file} ]] || continue
  mkdir -p "${file%/*}/failed"
  rm -f "${file%/*}/failed/${name}."*.log "${file%/*}/failed/${name}."*.log.tmp
done

read -r -d '' program <<'AWK' || true
  function unescape(value) {
    gsub(/&quot;/, "\"", value); gsub(/&apos;/, "\047", value); gsub(/&#10;/, "\n", value)
    gsub(/&lt;/, "<", value); gsub(/&gt;/, ">", value); gsub(/&amp;/, "\\&", value)
    return value
  }
  function oneline(value) { gsub(/\n/, " ", value); return value }
  # attribute(<tag>, <name>): the value of the attribute in the tag, unescaped.
  function attribute(tag, key) {
    if (!match(tag, " " key "=\"[^\"]*\"")) return ""
    return unescape(substr(tag, RSTART + length(key) + 3, RLENGTH - length(key) - 4))
  }
  # element(<chunk>, <name>): the opening tag of the first such element.
  function element(chunk, tag) {
    return match(chunk, "<" tag "[ />][^>]*>") ? substr(chunk, RSTART, RLENGTH) : ""
  }
  # inner(<chunk>, <name>): what the element holds, unescaped.
  function inner(chunk, tag,    start, end) {
    if (!match(chunk, "<" tag "( [^>]*)?>")) return ""
    start = RSTART + RLENGTH
    end = index(substr(chunk, start), "</" tag ">")
    return unescape(end ? substr(chunk, start, end - 1) : substr(chunk, start))
  }
  function shown(path) { return index(path, here) == 1 ? substr(path, length(here) + 1) : path }

  # cases(<file>, <chunks>): splits a JUnit file into the text of each
  # testcase; returns how many, or -1 if the file cannot be read.
  function cases(file, chunk,    n, line, parts, pieces, i, got) {
    n = 0
    while ((got = (getline line < file)) > 0) {
      pieces = split(line, parts, /<testcase /)
      if (n) chunk[n] = chunk[n] "\n" parts[1]
      for (i = 2; i <= pieces; i++) chunk[++n] = parts[i]
    }
    close(file)
    return got < 0 ? -1 : n
  }

  # save(<leg>, <JUnit file>, <test>, <output>): writes the output of a
  # failed test beside the JUnit file (renamed whole by the script); returns
  # its path as shown.
  function save(leg, file, test, output,    path) {
    if (output == "") return ""
    gsub(/[^A-Za-z0-9._-]/, "_", test)
    path = file; sub(/[^\/]*$/, "", path)
    path = path "failed/" leg "." test ".log"
    printf "%s", output > (path ".tmp")
    close(path ".tmp")
    return shown(path)
  }

  # skip_reason(<output>, <message>): the line after GoogleTest's "Skipped",
  # else the first line of output, else CTest's own word for it.
  function skip_reason(output, message,    lines, n, i, first) {
    n = split(output, lines, "\n")
    for (i = 1; i < n; i++) if (lines[i] ~ /: Skipped$/ && lines[i + 1] != "") return lines[i + 1]
    for (i = 1; i <= n; i++)
      if (lines[i] != "" && lines[i] !~ /^Running main\(\)/ && lines[i] !~ /^Note: Google Test filter/ && lines[i] !~ /^\[/)
        return lines[i]
    return message
  }

  # record(<leg>, <kind>, <test>, <reason>, <logfile>): one test of a leg,
  # passed, failed, skipped, or unstarted (failed before it ran, by reason).
  function record(leg, kind, test, reason, logfile,    line) {
    count[leg, kind == "unstarted" ? "failed" : kind]++
    tests[leg, ++leg_tests[leg]] = test
    if (kind == "passed") return
    if (kind == "unstarted") { group("f", reason, leg, test); return }
    if (kind == "skipped") { group("s", reason, leg, test); return }
    # A row a line: a long message is cut, whole in the test's output.
    if (length(reason) > 160) reason = substr(reason, 1, 157) "..."
    line = "  " leg ": " test (reason != "" ? ": " reason : "")
    failures[++failure_count] = line (logfile != "" ? "; its output: " logfile : "")
  }

  # ran_and_failed(<status>): CTest's status of a test that ran and failed
  # (or timed out).
  function ran_and_failed(status) { return status != "run" && status != "notrun" && status != "disabled" }

  # The CTest (or package check) JUnit file of a leg, test by test. A test
  # that ran a tool's own test run (pytest) and named its JUnit file on its
  # first line ("cases: <file>") counts case by case in its place.
  function read_leg(leg, file,    chunk, n, i, open, name, status, output, message, logfile, first) {
    n = cases(file, chunk)
    for (i = 1; i <= n; i++) {
      open = "<testcase " substr(chunk[i], 1, index(chunk[i], ">"))
      name = attribute(open, "name"); sub(/  # GetParam\(\).*/, "", name)
      status = attribute(open, "status")
      output = inner(chunk[i], "system-out")
      logfile = ran_and_failed(status) ? save(leg, file, name, output) : ""
      first = output; sub(/\n.*/, "", first)
      if (first ~ /^cases: / && read_tool(leg, name, substr(first, 8), status, logfile)) continue
      if (status == "run") {
        record(leg, "passed", name)
      } else if (status == "notrun" || status == "disabled") {
        message = attribute(element(chunk[i], "skipped"), "message")
        # What CTest could not start it counts as failed, not skipped.
        if (message ~ /^(Fixture dependency failed|Unable to find executable|Required Files Missing|Failed to start|Insufficient resources)/)
          record(leg, "unstarted", name, "not run: " oneline(output != "" ? output : message))
        else
          record(leg, "skipped", name, oneline(skip_reason(output, message != "" ? message : status)))
      } else {
        message = oneline(attribute(element(chunk[i], "failure"), "message"))
        record(leg, "failed", name, message == "" && logfile == "" ? "it wrote no output" : message, logfile)
      }
    }
  }

  # The cases of a tool's test run, from its own JUnit file, as tests
  # "<test>::<case>"; a failure its cases do not show stays one. Returns 0
  # where the run wrote no cases.
  function read_tool(leg, test, file, status, logfile,    chunk, n, i, open, failure, skip, failed) {
    n = cases(file, chunk)
    if (n <= 0) return 0
    failed = 0
    for (i = 1; i <= n; i++) {
      open = "<testcase " substr(chunk[i], 1, index(chunk[i], ">"))
      failure = element(chunk[i], "failure"); if (failure == "") failure = element(chunk[i], "error")
      skip = element(chunk[i], "skipped")
      if (failure != "") {
        failed++
        record(leg, "failed", test "::" attribute(open, "name"), oneline(attribute(failure, "message")), logfile)
      } else if (skip != "") {
        record(leg, "skipped", test "::" attribute(open, "name"), oneline(attribute(skip, "message")))
      } else {
        record(leg, "passed", test "::" attribute(open, "name"))
      }
    }
    if (ran_and_failed(status) && !failed) record(leg, "failed", test, "the run failed, no case of it did", logfile)
    return 1
  }

  # group(<section>, <reason>, <leg>, <test>): a test of a group by reason.
  function group(section, reason, leg, test) {
    if (!((section, reason) in reason_tests)) reasons[section, ++reason_count[section]] = reason
    reason_tests[section, reason]++
    if (!((section, reason, leg) in members)) group_legs[section, reason, ++group_leg_count[section, reason]] = leg
    members[section, reason, leg] = members[section, reason, leg] (members[section, reason, leg] == "" ? "" : "\n") test
  }

  # boundary(<name>, <from>): where the part of the name after <from> ends:
  # after its next ".", "/", "::" or the "[" of a pytest case's parameters
  # (none inside them), or 0 at the end.
  function boundary(name, from,    rest, i, c) {
    if (index(substr(name, 1, from), "[")) return 0
    rest = substr(name, from + 1)
    for (i = 1; i <= length(rest); i++) {
      c = substr(rest, i, 1)
      if (c == "." || c == "/" || c == "[") return from + i
      if (c == ":" && substr(rest, i + 1, 1) == ":") return from + i + 1
    }
    return 0
  }
  # under(<leg>, <prefix>): how many tests of the leg begin with it.
  function under(leg, prefix,    i, n) {
    n = 0
    for (i = 1; i <= leg_tests[leg]; i++) if (index(tests[leg, i], prefix) == 1) n++
    return n
  }
  # patterns(<leg>, <names>, <prefix>): the names (one a line, each beginning
  # with the prefix) as few patterns, one a line: "<prefix>*" for more than
  # three that are every test of the leg so named, "<prefix>{a,b}" for names
  # that differ in their last part alone ("<prefix>[{a,b}]" in parameters).
  function patterns(leg, names, prefix,    list, n, i, end, part, parts, order, k, leaves, result) {
    n = split(names, list, "\n")
    if (n > 3 && prefix != "" && under(leg, prefix) == n) return prefix "* (" n ")"
    if (n == 1) return list[1]
    k = 0
    for (i = 1; i <= n; i++) {
      end = boundary(list[i], length(prefix))
      part = end ? substr(list[i], 1, end) : ""
      if (part == "") {
        leaves = leaves (leaves == "" ? "" : ",") substr(list[i], length(prefix) + 1)
        if (!("" in parts)) { order[++k] = ""; parts[""] = 1 }
        continue
      }
      if (!(part in parts)) { order[++k] = part; parts[part] = list[i] } else parts[part] = parts[part] "\n" list[i]
    }
    if (k == 1 && order[1] != "") return patterns(leg, parts[order[1]], order[1])
    result = ""
    for (i = 1; i <= k; i++)
      result = result (result == "" ? "" : "\n") \
               (order[i] == "" ? prefix braces(leaves) : patterns(leg, parts[order[i]], order[i]))
    return result
  }
  # braces(<leaves>): "a,b" as "{a,b}", and "a],b]" as "{a,b}]".
  function braces(leaves,    closed) {
    if (!index(leaves, ",")) return leaves
    closed = (leaves ",") ~ /^([^,]*\],)+$/
    if (closed) { leaves = leaves ","; gsub(/\],/, ",", leaves); leaves = substr(leaves, 1, length(leaves) - 1) }
    return "{" leaves "}" (closed ? "]" : "")
  }
  # head(<patterns>): the first part of each pattern ("wine-x86."), where all
  # share one; else "".
  function head(list,    lines, n, i, end, first) {
    n = split(list, lines, "\n")
    for (i = 1; i <= n; i++) {
      end = boundary(lines[i], 0)
      if (!end || substr(lines[i], 1, end) ~ /\*/) return ""
      if (i == 1) first = substr(lines[i], 1, end)
      else if (substr(lines[i], 1, end) != first) return ""
    }
    return first
  }

  # show(<section>): each reason once, with how many, then the legs and their
  # tests; legs whose tests differ in their first part alone share a line.
  function show(section,    r, reason, l, leg, list, h, key, keys, key_count, key_legs, key_heads, k, heads, lines, n, i) {
    for (r = 1; r <= reason_count[section]; r++) {
      reason = reasons[section, r]
      printf "%5d  %s\n", reason_tests[section, reason], reason
      key_count = 0
      split("", key_legs); split("", key_heads)
      for (l = 1; l <= group_leg_count[section, reason]; l++) {
        leg = group_legs[section, reason, l]
        list = patterns(leg, members[section, reason, leg], "")
        h = head(list)
        key = h == "" ? "=" list : "+" substr_each(list, length(h))
        if (!(key in key_legs)) { keys[++key_count] = key; key_legs[key] = leg; key_heads[key] = h }
        else { key_legs[key] = key_legs[key] ", " leg; key_heads[key] = key_heads[key] "\n" h }
      }
      for (k = 1; k <= key_count; k++) {
        key = keys[k]
        heads = braced(key_heads[key])
        n = split(substr(key, 2), lines, "\n")
        for (i = 1; i <= n; i++) lines[i] = heads lines[i]
        if (n == 1) print "       " key_legs[key] ": " lines[1]
        else {
          print "       " key_legs[key] ":"
          for (i = 1; i <= n; i++) print "         " lines[i]
        }
      }
    }
  }
  function substr_each(list, from,    lines, n, i, result) {
    n = split(list, lines, "\n")
    for (i = 1; i <= n; i++) result = result (i > 1 ? "\n" : "") substr(lines[i], from + 1)
    return result
  }
  # braced(<heads>): one head as it is; heads that differ as "{a,b}.".
  function braced(list,    lines, n, i, result) {
    n = split(list, lines, "\n")
    for (i = 2; i <= n; i++) if (lines[i] != lines[1]) break
    if (i > n) return lines[1]
    for (i = 1; i <= n; i++) result = result (i > 1 ? "," : "") substr(lines[i], 1, length(lines[i]) - 1)
    return "{" result "}."
  }

  # readable(<file>): whether the file is there, not empty.
  function readable(file,    line, got) {
    got = (getline line < file)
    close(file)
    return got > 0
  }

  BEGIN {
    printf "%-22s %7s %7s %8s  %s\n", "leg", "passed", "failed", "skipped", "what it ran"
    for (a = 1; a < ARGC; a++) {
      entry = ARGV[a]
      name = entry; sub(/\|.*/, "", name)
      what = substr(entry, length(name) + 2); file = what; sub(/\|.*/, "", what)
      file = substr(file, length(what) + 2)
      if (file ~ /^not run: /) { printf "%-22s %7s %7s %8s  %s\n", name, "-", "-", "-", file; continue }
      if (file ~ /^failed: /) {
        passed = 0; failed = 1; skipped = 0; what = what "; " substr(file, 9)
      } else if (!readable(file)) {
        passed = 0; failed = 1; skipped = 0; what = what "; it ended before its tests ran"
      } else {
        read_leg(name, file)
        passed = count[name, "passed"]; failed = count[name, "failed"]; skipped = count[name, "skipped"]
      }
      printf "%-22s %7d %7d %8d  %s\n", name, passed, failed, skipped, what
      total_passed += passed; total_failed += failed; total_skipped += skipped
    }
    if (failure_count || reason_count["f"]) {
      print "failed:"
      for (i = 1; i <= failure_count; i++) print failures[i]
      show("f")
    }
    if (reason_count["s"]) {
      print "skipped, by reason:"
      show("s")
    }
    printf "total: %d passed, %d failed, %d skipped\n", total_passed, total_failed, total_skipped
  }
AWK
awk -v here="${PWD}/" "${program}" "$@"

# Each failed test's log, now whole.
for leg in "$@"; do
  IFS='|' read -r name what file <<<"${leg}"
  [[ ${file} != "not run: "* && ${file} != "failed: "* && -d ${file%/*}/failed ]] || continue
  for log in "${file%/*}/failed/${name}."*.log.tmp; do
    [[ -e ${log} ]] && mv -f "${log}" "${log%.tmp}"
  done
  rmdir "${file%/*}/failed" 2>/dev/null || true
done
