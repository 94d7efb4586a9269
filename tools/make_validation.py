#!/usr/bin/env python3
"""Regenerates the measured tables of docs/validation.md and its plots from the validation
program (gwt_validation, built from tools/validation/ with the kaven and tidegen core libraries).

  make_validation.py VALIDATION_EXE            rewrite the tables and docs/images/validation_*.png
  make_validation.py VALIDATION_EXE --check    only compare: exit 1 if a table is out of date

The tables stand between the lines <!-- begin NAME --> and <!-- end NAME --> of the document;
everything else in it is prose and is left alone.
"""

import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(ROOT, "docs", "validation.md")
IMAGES = os.path.join(ROOT, "docs", "images")


def run_validation(exe):
    run = subprocess.run([exe], capture_output=True, text=True)
    if run.returncode not in (0, 1):
        sys.exit("make_validation.py: %s ended with status %d\n%s" % (exe, run.returncode,
                                                                     run.stderr))
    return run.returncode, run.stdout.splitlines()


def parse(lines):
    data = {"step": [], "steptime": [], "check": {}, "constituent": [], "phase": [],
            "gap": [], "misc": {}}
    for line in lines:
        if line.startswith("#") or not line.strip():
            continue
        f = line.split()
        if f[0] == "step":
            data["step"].append((int(f[1]), float(f[2]), float(f[3])))
        elif f[0] == "steptime":
            data["steptime"].append((int(f[1]), float(f[2]), float(f[3]), float(f[4])))
        elif f[0] == "check":
            data["check"][f[1]] = (f[2], f[3], f[4])
        elif f[0] == "constituent":
            data["constituent"].append((f[1], f[2], f[3], f[4], len(f) > 5))
        elif f[0] == "phase":
            data["phase"].append((f[1], f[2], f[3]))
        elif f[0] == "amplitude":
            data["misc"]["amplitude"] = f[1:5]
        elif f[0] == "ratio":
            data["misc"]["S2/M2"] = f[2]
        elif f[0] == "spring":
            data["misc"]["spring_least"], data["misc"]["neap_most"] = f[2], f[5]
    return data


def table(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    out += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(out)


def check_rows(checks, names):
    rows = []
    for name, what in names:
        measured, limit, verdict = checks[name]
        rows.append((what, measured, limit.replace("<=", "≤ ").replace(">=", "≥ "), verdict))
    return rows


def blocks(data):
    b = {}
    b["stehfest"] = table(
        ["NS", "largest head error (absolute)", "largest seepage error (relative)"],
        [(ns, "%.1e" % h, "%.1e" % q) for ns, h, q in data["step"]])
    c = data["check"]
    b["finite"] = table(["check", "measured", "limit", ""], check_rows(c, [
        ("finite.strip.head.NS12", "strip series, head, NS 12"),
        ("finite.strip.seepage.NS12", "strip series, seepage × L, NS 12"),
        ("finite.strip.head.NS16", "strip series, head, NS 16"),
        ("finite.strip.seepage.NS16", "strip series, seepage × L, NS 16"),
        ("finite.wide_strip_is_semi_infinite.W40", "XLLD 40 against semi-infinite, NS 12"),
        ("finite.late_time_full_stage.NS12", "late time: head 1, seepage 0, NS 12"),
    ]))
    b["streambank"] = table(["check", "measured", "limit", ""], check_rows(c, [
        ("streambank.radiation.head.NS12", "radiation-boundary solution, head, NS 12"),
        ("streambank.radiation.head.NS16", "radiation-boundary solution, head, NS 16"),
        ("streambank.thin_is_open.NS12", "XAAD 1e-6 against no streambank, NS 12"),
        ("leaky.steady_state.NS12", "leaky (IAQ 1) steady state, NS 12"),
    ]))
    b["periods"] = table(
        ["constituent", "period (h)", "peak found (h)", "amplitude (µGal)"],
        [(n, p, m + (" (not resolved in one year)" if unresolved else ""), a)
         for n, p, m, a, unresolved in data["constituent"]])
    names = {"new_moon": "new moon", "full_moon": "full moon", "first_quarter": "first quarter",
             "last_quarter": "last quarter"}
    b["phases"] = table(["phase", "count in 2024", "mean range over 25 h (µGal)"],
                        [(names[n], k, r) for n, k, r in data["phase"]])
    lo, hi, blo, bhi = data["misc"]["amplitude"]
    b["amplitude"] = table(["", "measured in 2024 (µGal)", "bound (µGal)"],
                           [("least value", lo, blo), ("greatest value", hi, bhi)])
    b["tide_checks"] = table(["check", "measured", "limit", ""], check_rows(c, [
        ("tide.period.M2", "M2 period, relative"),
        ("tide.period.K1", "K1 period, relative"),
        ("tide.period.O1", "O1 period, relative"),
        ("tide.period.S2", "S2 period, relative"),
        ("tide.period.N2", "N2 period, relative"),
        ("tide.period.Q1", "Q1 period, relative"),
        ("tide.M2_over_next_largest", "M2 over the next largest"),
        ("tide.least_major_over_largest_minor", "least of M2, K1, O1, S2 over larger of Q1, N2"),
        ("tide.S2_over_M2_near_0.4652", "S2/M2 less 0.4652 (measured %s)" %
         data["misc"]["S2/M2"]),
        ("tide.spring_over_neap_mean_range", "mean spring range over mean neap range"),
        ("tide.each_spring_over_its_neaps", "least of: spring range over its neighbouring neaps"),
        ("tide.least_within_bound", "least value over its bound"),
        ("tide.greatest_within_bound", "greatest value over its bound"),
        ("tide.least_reaches_80_percent", "least value over its bound, reached"),
    ]))
    return b


def splice(text, name, content):
    pattern = re.compile(r"(<!-- begin %s -->\n).*?(<!-- end %s -->)" % (name, name), re.S)
    if not pattern.search(text):
        sys.exit("make_validation.py: %s has no block %s" % (DOC, name))
    return pattern.sub(lambda m: m.group(1) + content + "\n" + m.group(2), text)


def plots(data):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5))
    ns = [r[0] for r in data["step"]]
    left.semilogy(ns, [r[1] for r in data["step"]], "o-", label="head (absolute)")
    left.semilogy(ns, [r[2] for r in data["step"]], "s-", label="seepage (relative)")
    left.set_xlabel("number of Stehfest terms NS")
    left.set_ylabel("largest error over the grid")
    left.set_xticks(range(2, 21, 2))
    left.grid(True, which="both", linewidth=0.3)
    left.legend()
    left.set_title("Confined step response against erfc and $-1/\\sqrt{\\pi t_D}$", fontsize=10)
    for n in sorted({r[0] for r in data["steptime"]}):
        rows = [r for r in data["steptime"] if r[0] == n]
        right.loglog([r[1] for r in rows], [r[2] for r in rows], "o-", label="NS %d" % n)
    right.set_xlabel("dimensionless time $t_D$")
    right.set_ylabel("largest head error over the wells")
    right.grid(True, which="both", linewidth=0.3)
    right.legend()
    right.set_title("Head error against time", fontsize=10)
    fig.tight_layout()
    fig.savefig(os.path.join(IMAGES, "validation_stehfest.png"), dpi=100)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe", help="the gwt_validation program")
    parser.add_argument("--check", action="store_true",
                        help="compare the document's tables with a new run; change nothing")
    args = parser.parse_args(argv)
    status, lines = run_validation(args.exe)
    data = parse(lines)
    with open(DOC, encoding="utf-8") as f:
        text = f.read()
    new = text
    for name, content in blocks(data).items():
        new = splice(new, name, content)
    if args.check:
        failed = [l for l in lines if l.endswith("FAIL")]
        for l in failed:
            print(l)
        if new != text:
            print("docs/validation.md is out of date: run tools/make_validation.py %s" % args.exe)
            return 1
        return 1 if status else 0
    with open(DOC, "w", encoding="utf-8") as f:
        f.write(new)
    os.makedirs(IMAGES, exist_ok=True)
    plots(data)
    print("wrote %s and %s" % (DOC, os.path.join(IMAGES, "validation_stehfest.png")))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
