#!/usr/bin/env python3
"""Every example command of the manuals, the manual pages, the installed README and --help, run
as a user runs it.

  check_doc_examples.py SOURCE_DIR BUILD_DIR

Commands are taken from the ```sh blocks of the Markdown documents, from the "$ " lines of their
indented blocks and of the manual pages' .nf blocks (troff escapes undone), and from the Examples
of `tidegen --help` and `kaven --help`; a line ending in a backslash goes on on the next. Each
document's commands run in order, in a scratch directory of their own holding the shipped
examples' files (and examples/ itself, for the source tree's paths), with the build's programs
and the plot tools under their installed names first on PATH; a file that an example shows with
`$ cat FILE` is written with the lines shown first, and the files they take a user to have (a
plot file, a year's deck, two tide files) are made by the programs first. The bare dialogs (a program name alone) are
left out: they wait for answers. Every command must end with exit status 0 within a minute.
Exit 0 when all do, 1 with the failures listed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

DOCUMENTS = ("packaging/README.installed.md", "docs/tidegen.md", "docs/kaven.md",
             "docs/plots_and_installing.md", "man/tidegen.1", "man/kaven.1",
             "man/kaven-gauge-to-deck.1", "man/plot_kaven.1", "man/plot_tide.1")
# The stations table the manual shows under "Stations tables" (a block of its own, not a cat).
NETWORK = """# the network's wells; times in each site's own zone
lat,lon,height,type,azimuth,zone,output,format
36.25,-116.75,690,gravity,0,PST,well7.txt,legacy
-33.8688,151.2093,40,tilt,90,+10:00,sydney.csv,csv
45.5,237.3,120,dilatation,0,-07:00,well9.txt,
"""


def joined(lines):
    """Commands from lines, a trailing backslash joining the next line."""
    out, current = [], ""
    for line in lines:
        if line.rstrip().endswith("\\"):
            current += line.rstrip()[:-1] + " "
            continue
        out.append(current + line)
        current = ""
    if current:
        out.append(current)
    return out


def markdown_commands(text):
    """(command, shown files) of a Markdown document in order."""
    commands = []
    fence = re.compile(r"^```(\w*)\s*$")
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        m = fence.match(lines[i])
        if m:
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            if m.group(1) == "sh":
                for c in joined(lines[i + 1:j]):
                    if c.strip() and not c.strip().startswith("#"):
                        commands.append(c.strip())
            i = j + 1
            continue
        if lines[i].startswith("    $ "):
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                block.append(lines[i][4:])
                i += 1
            commands += dollar_commands(block)
            continue
        i += 1
    return commands


def dollar_commands(block):
    """Commands of "$ " lines, with their continuations; `$ cat FILE` with the lines shown."""
    commands = []
    i = 0
    while i < len(block):
        line = block[i]
        if not line.startswith("$ "):
            i += 1
            continue
        parts = [line[2:]]
        while parts[-1].rstrip().endswith("\\") and i + 1 < len(block):
            i += 1
            parts.append(block[i].strip())
        command = " ".join(p.rstrip()[:-1] if p.rstrip().endswith("\\") else p
                           for p in parts).strip()
        i += 1
        m = re.fullmatch(r"cat (\S+)", command)
        if m:
            shown = []
            while i < len(block) and not block[i].startswith("$ "):
                shown.append(block[i])
                i += 1
            while shown and not shown[-1].strip():
                shown.pop()
            commands.append(("write", m.group(1), "\n".join(shown) + "\n"))
        commands.append(command)
    return commands


def troff_text(line):
    line = line.replace("\\-", "-").replace("\\e", "\\").replace("\\\\", "\\")
    return line.replace("\\(mu", "x")


def man_commands(text):
    commands, block, inside = [], [], False
    for line in text.splitlines():
        if line.startswith(".nf"):
            inside, block = True, []
        elif line.startswith(".fi"):
            inside = False
            commands += dollar_commands([troff_text(l) for l in block])
        elif inside:
            block.append(line)
    return commands


def help_commands(exe):
    """The Examples of a program's --help: a command line, then its more indented lines."""
    text = subprocess.run([exe, "--help"], capture_output=True, text=True).stdout
    name = os.path.basename(exe)
    lines = text[text.find("Examples:"):].splitlines()
    commands = []
    for line in lines:
        stripped = line.strip()
        if stripped.startswith(name + " "):
            commands.append(stripped)
        elif commands and line.startswith("            ") and stripped.startswith("--"):
            commands[-1] += " " + stripped
    return commands


def scratch_directory(root, source, build, docdir):
    os.makedirs(root)
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir)
    links = {"tidegen": os.path.join(build, "tidegen", "tidegen"),
             "kaven": os.path.join(build, "kaven", "kaven"),
             "plot_kaven": os.path.join(source, "tools", "plot_kaven.py"),
             "plot_tide": os.path.join(source, "tools", "plot_tide.py"),
             "kaven-gauge-to-deck": os.path.join(source, "examples", "kaven", "gauge_to_deck.py")}
    for name, target in links.items():
        os.symlink(target, os.path.join(bin_dir, name))
    work = os.path.join(root, "work")
    shutil.copytree(os.path.join(source, "examples"), os.path.join(work, "examples"))
    for program in ("kaven", "tidegen"):
        folder = os.path.join(source, "examples", program)
        for f in os.listdir(folder):
            if not f.endswith((".md", ".sh")):
                shutil.copy(os.path.join(folder, f), work)
    # The names the manual pages give to a user's own files.
    shutil.copy(os.path.join(work, "flood_wave.deck"), os.path.join(work, "stream.dat"))
    with open(os.path.join(work, "network.csv"), "w") as f:
        f.write(NETWORK)
    shutil.copy(os.path.join(work, "two_stations.answers"), os.path.join(work, "answers.txt"))
    shutil.copytree(os.path.join(source, "examples"), os.path.join(docdir, "examples"))
    # Files the examples take a user to have already: a run's plot file, a deck of a year of
    # hours, two tide files.
    env = dict(os.environ, PATH=bin_dir + ":/usr/bin:/bin")
    for command in ("kaven flood_wave.deck flood_wave.out flood_wave.plt",
                    "kaven-gauge-to-deck gauge_readings.csv flood_wave.deck year.deck",
                    "tidegen --start 2024-03-01T00:00 --steps 48 --lat 34 --lon 242 "
                    "--output station_a.txt",
                    "tidegen --start 2024-03-01T00:00 --steps 48 --lat 48.3 --lon 8.3 "
                    "--output station_b.txt"):
        subprocess.run(["bash", "-c", command], cwd=work, env=env, check=True,
                       stdout=subprocess.DEVNULL)
    return work, bin_dir


def main(source, build):
    source, build = os.path.abspath(source), os.path.abspath(build)
    failures, count = [], 0
    with tempfile.TemporaryDirectory() as scratch:
        docdir = os.path.join(scratch, "doc")
        suites = []
        for doc in DOCUMENTS:
            with open(os.path.join(source, doc), encoding="utf-8") as f:
                text = f.read()
            text = text.replace("@GWT_MAN_DOCDIR@", docdir).replace("@GWT_DOCDIR@", docdir)
            suites.append((doc, man_commands(text) if doc.endswith(".1")
                           else markdown_commands(text)))
        for program in ("tidegen", "kaven"):
            suites.append(("%s --help" % program,
                           help_commands(os.path.join(build, program, program))))
        for number, (doc, commands) in enumerate(suites):
            work, bin_dir = scratch_directory(os.path.join(scratch, "run%d" % number), source,
                                              build, os.path.join(scratch, "run%d" % number,
                                                                  "doc"))
            env = dict(os.environ, PATH=bin_dir + ":/usr/bin:/bin")
            for command in commands:
                if isinstance(command, tuple):
                    with open(os.path.join(work, command[1]), "w") as f:
                        f.write(command[2])
                    continue
                if command in ("tidegen", "kaven"):
                    continue  # the dialog itself, waiting for answers
                command = command.replace(docdir, os.path.join(scratch, "run%d" % number, "doc"))
                count += 1
                try:
                    run = subprocess.run(["bash", "-c", command], cwd=work, env=env,
                                         stdin=subprocess.DEVNULL, capture_output=True,
                                         text=True, timeout=60)
                    status, err = run.returncode, run.stderr.strip()
                except subprocess.TimeoutExpired:
                    status, err = "timeout", ""
                if status != 0:
                    failures.append("%s: %s\n    exit %s: %s" % (doc, command, status,
                                                                err[-300:]))
    print("%d example commands run, %d failed" % (count, len(failures)))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
