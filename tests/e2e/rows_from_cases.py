#!/usr/bin/env python3
"""Moves options-mode case directories into their program's case table as rows.

    rows_from_cases.py CASEDIR...    cases/PROG/NAME, each moved into tables/PROG.toml

A case's files become the row's keys (see run_table_case.py): short texts are written into the
row, longer ones are kept beside the table under tables/PROG/ (a file already there with the
same bytes is named again, not copied).
"""
import os
import shutil
import sys

INLINE = 400  # the longest text kept in the row itself
MOVED_END = "# The rows above were case directories once; the rows below were written as rows."


def text_of(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "surrogateescape")


def quoted(text, multiline=True):
    escapes = {"\\": "\\\\", '"': '\\"', "\t": "\\t", "\r": "\\r"}

    def one(ch, keep_newline):
        if ch == "\n":
            return "\n" if keep_newline else "\\n"
        if ch in escapes:
            return escapes[ch]
        if ord(ch) < 0x20 or ord(ch) == 0x7F:
            return "\\u%04x" % ord(ch)
        return ch

    if multiline and text.count("\n") >= 2 and text.endswith("\n"):
        return '"""\n' + "".join(one(c, True) for c in text) + '"""'
    return '"' + "".join(one(c, False) for c in text) + '"'


def row_text(row):
    lines = ["[[case]]"]
    tables = []
    for key, value in row.items():
        if isinstance(value, dict):
            inline = ", ".join(f"{quoted(k, False)} = {quoted(v, False)}" for k, v in value.items())
            if len(inline) < 90:
                lines.append(f"{key} = {{ {inline} }}")
            else:
                tables.append(f"[case.{key}]")
                tables.extend(f"{quoted(k, False)} = {quoted(v)}" for k, v in value.items())
        elif isinstance(value, list):
            lines.append(f"{key} = [" + ", ".join(quoted(a, False) for a in value) + "]")
        elif isinstance(value, int):
            lines.append(f"{key} = {value}")
        else:
            lines.append(f"{key} = {quoted(value)}")
    return "\n".join(lines + tables) + "\n"


def row_of(casedir, data, kept):
    name = os.path.basename(casedir)

    def keep(rel, text):
        for f, t in kept.items():
            if t == text:
                return f
        f = f"{name}.{os.path.basename(rel)}"
        with open(os.path.join(data, f), "wb") as out:
            out.write(text.encode("utf-8", "surrogateescape"))
        kept[f] = text
        return f

    def part(file):
        path = os.path.join(casedir, file)
        return text_of(path) if os.path.exists(path) else None

    row = {"name": name, "comment": (part("about") or "").strip()}
    row["args"] = (part("args") or "").split("\n")
    if row["args"] and row["args"][-1] == "":
        row["args"].pop()
    if part("stdin") is not None:
        row["stdin"] = part("stdin")
    placed = {}
    for sub, inline_key, file_key in (("setup", "setup", "setup_files"),
                                      ("files", "files", "files_from")):
        base = os.path.join(casedir, sub)
        for root, _, names in os.walk(base):
            for f in sorted(names):
                rel = os.path.relpath(os.path.join(root, f), base)
                text = text_of(os.path.join(root, f))
                if len(text) <= INLINE:
                    placed.setdefault(inline_key, {})[rel] = text
                else:
                    placed.setdefault(file_key, {})[rel] = keep(rel, text)
    for key in ("setup", "setup_files"):
        if key in placed:
            row[key] = placed[key]
    if part("setup.sh") is not None:
        row["setup_sh"] = part("setup.sh")
    status = int((part("status") or "0").strip())
    if status:
        row["status"] = status
    for key in ("stdout", "stderr"):
        if part(key) is not None:
            row[key] = part(key)
    for key in ("files", "files_from"):
        if key in placed:
            row[key] = placed[key]
    return row


def main(casedirs):
    here = os.path.dirname(os.path.abspath(__file__))
    for casedir in casedirs:
        casedir = os.path.abspath(casedir)
        prog = os.path.basename(os.path.dirname(casedir))
        table = os.path.join(here, "tables", f"{prog}.toml")
        data = os.path.join(here, "tables", prog)
        os.makedirs(data, exist_ok=True)
        kept = {f: text_of(os.path.join(data, f)) for f in os.listdir(data)}
        # The row goes after the rows moved before it, ahead of those written as rows.
        text = text_of(table)
        at = text.find(MOVED_END)
        if at < 0:
            first = text.find("[[case]]")
            at = len(text) if first < 0 else first
            text = text[:at] + MOVED_END + "\n\n" + text[at:]
        text = text[:at] + row_text(row_of(casedir, data, kept)) + "\n" + text[at:]
        with open(table, "wb") as out:
            out.write(text.encode("utf-8", "surrogateescape"))
        shutil.rmtree(casedir)
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
