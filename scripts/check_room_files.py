#!/usr/bin/env python3
"""Checks that each room's README.md lists the files of its folder and of the subfolders it
has a section for ("### `sub/`"), no more and no fewer. With --fix, rows of files that are
gone are dropped and files not listed get a row from their leading comment, for a person to
reword.
Usage: scripts/check_room_files.py [--fix]"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tracked():
    out = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                         check=True, capture_output=True, text=True).stdout
    return {path for path in out.splitlines() if os.path.exists(os.path.join(ROOT, path))}


def row_files(cell):
    """`a.h`, `.cpp` -> ["a.h", "a.cpp"]: a name that starts with a dot repeats the stem."""
    names, stem = [], None
    for name in re.findall(r"`([^`]+)`", cell):
        if name.startswith(".") and stem is not None:
            name = stem + name
        else:
            stem = name.split(".", 1)[0]
        names.append(name)
    return names


def sections(lines):
    """Yields (folder suffix, index of the table's last line) for each section of the files."""
    current, last = None, None
    for index, line in enumerate(lines):
        heading = re.match(r"^(##+) (.*)$", line)
        if heading:
            if current is not None and last is not None:
                yield current, last
            title = heading.group(2).strip()
            sub = re.match(r"^`([^`]+)/`$", title)
            current = "" if title == "Files" else (sub.group(1) + "/" if sub else None)
            last = None
        elif current is not None and line.startswith("| `"):
            last = index
    if current is not None and last is not None:
        yield current, last


def leading_comment(path):
    text = []
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as source:
        for line in source:
            stripped = line.strip()
            if stripped.startswith("#!") and not text:
                continue
            comment = re.match(r"^(//|#(?!include|pragma|!)|\.\\\")\s?(.*)$", stripped)
            if comment:
                text.append(comment.group(2))
            elif stripped or text:
                break
    sentence = " ".join(part for part in text if part).strip()
    return (sentence[:240] + " ...") if len(sentence) > 240 else (sentence or "(to describe)")


def draft_rows(folder, names):
    """A row per stem (`a.h`, `.cpp` together), described by the first file's leading comment."""
    stems = {}
    for name in sorted(names, key=lambda n: (n.split(".", 1)[0], not n.endswith(".h"))):
        stems.setdefault(name.split(".", 1)[0], []).append(name)
    rows = []
    for group in stems.values():
        cell = ", ".join(f"`{group[0]}`" if i == 0 else f"`.{n.split('.', 1)[1]}`" for i, n in enumerate(group))
        rows.append(f"| {cell} | {leading_comment(folder + '/' + group[0])} |")
    return rows


def parents(folder, room):
    """The folders from `folder` up to, not including, `room`: a README.md in any of them
    makes that part of the tree a room of its own."""
    while folder != room:
        yield folder
        folder = os.path.dirname(folder)


def check(readme, files, fix):
    owned = {os.path.join(ROOT, p) for p in files if p.endswith("/README.md")}
    room = os.path.dirname(readme)
    with open(os.path.join(ROOT, readme), encoding="utf-8") as page:
        lines = page.read().split("\n")
    problems, inserts, drops = [], {}, set()
    for suffix, last in sections(lines):
        folder = (room + "/" + suffix).rstrip("/")
        present = {os.path.basename(p) for p in files if os.path.dirname(p) == folder} - {"README.md"}
        listed = set()
        start = last
        while start > 0 and lines[start - 1].startswith("| `"):
            start -= 1
        for index in range(start, last + 1):
            names = row_files(lines[index].split("|")[1])
            listed.update(names)
            if names and all(name not in present for name in names):
                drops.add(index)
        for gone in sorted(listed - present):
            problems.append(f"{readme}: lists {folder}/{gone}, which is not there")
        missing = sorted(present - listed)
        for name in missing:
            problems.append(f"{readme}: {folder}/{name} is not listed")
        if missing:
            inserts[last] = draft_rows(folder, missing)
    covered = {(room + "/" + suffix).rstrip("/") for suffix, _ in sections(lines)}
    folders = {os.path.dirname(p) for p in files if p.startswith(room + "/")}
    unlisted = sorted(folder for folder in folders - covered
                      if not any(os.path.join(ROOT, parent, "README.md") in owned
                                 for parent in parents(folder, room)))
    for folder in unlisted:
        problems.append(f"{readme}: the folder {folder}/ has no section")
    if fix and (inserts or drops or unlisted):
        out = []
        for index, line in enumerate(lines):
            if index not in drops:
                out.append(line)
            out.extend(inserts.get(index, []))
        while out and not out[-1]:
            out.pop()
        for folder in unlisted:
            names = sorted(os.path.basename(p) for p in files if os.path.dirname(p) == folder)
            out += ["", f"### `{folder[len(room) + 1:]}/`", "", "| File | What it holds |", "|---|---|"]
            out += draft_rows(folder, names)
        with open(os.path.join(ROOT, readme), "w", encoding="utf-8") as page:
            page.write("\n".join(out) + "\n")
    return problems


def main():
    fix = "--fix" in sys.argv[1:]
    files = tracked()
    readmes = sorted(p for p in files if p.endswith("/README.md"))
    problems = []
    for readme in readmes:
        with open(os.path.join(ROOT, readme), encoding="utf-8") as page:
            if "\n## Files" in page.read():
                problems += check(readme, files, fix)
    for problem in problems:
        print(problem)
    if problems and not fix:
        print("check_room_files: the rooms' README.md files and their folders differ "
              "(scripts/check_room_files.py --fix drafts the rows)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
