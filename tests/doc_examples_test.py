#!/usr/bin/env python3
"""Runs every example README.md, doc/guide.md and doc/reference.md show, and
compares what the commands print with what the documents show, byte for byte;
and follows every link between the documents to its file and heading.

    tests/doc_examples_test.py SOURCE BUILD

An example is an indented code block whose first line starts with "$ ": each
"$ " line is a command, and the lines up to the next one are what it prints,
standard output and standard error together, as a terminal shows them. The
block ends at the first line indented less than its "$ " line; an empty line
inside it is an empty line printed. A code block cannot end in an empty line,
so the empty lines a block's last command prints at its very end are not
compared. The exit status is not shown, and not compared.

Each document is run on its own, in a fresh temporary folder laid out as a
clone after the build and scripts/demo.sh: build/ holds the programs under
test, demo/ the sample and the demo's copy, written by the project's own
sample maker through scripts/demo.sh, and scripts/ and boot_check/ are the
project's. Commands run in that folder, one after
another in the document's order, so a later example sees the files an
earlier one wrote, as a reader following the document does; "$ cd DIR" moves
the following commands into DIR.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

DOCUMENTS = ["README.md", "doc/guide.md", "doc/reference.md"]

# Blocks that are not run, by their first command, each with its reason.
NOT_RUN = {
    "build/fdsinfo demo/sample.fds": "it shows the first side of the table only, the rest cut to ...",
    "fdsinfo game.qd": "it needs a .qd image, and shows the name a reader gives one",
}

# Blocks that are run only where what they need is installed, by their first
# command: the programs they need.
RUN_WHERE_INSTALLED = {
    "../scripts/boot-check.sh sample_exp.fds": ["ca65", "ld65", "fceux", "mame", "Xvfb"],
}

# scripts/demo.sh builds the programs before it runs them; here it runs the
# programs under test in the temporary folder instead.
DEMO = "scripts/demo.sh"


def examples(text):
    """Yields (line number, [(command, shown output)]) for each example."""
    lines = text.split("\n")
    at = 0
    while at < len(lines):
        found = re.match(r"( {4,})\$ ", lines[at])
        if not found:
            at += 1
            continue
        indent = found.group(1)
        start = at
        block = []
        while at < len(lines) and (lines[at].startswith(indent) or lines[at].strip() == ""):
            block.append(lines[at][len(indent):])
            at += 1
        while block and block[-1].strip() == "":
            block.pop()
        steps = []
        for line in block:
            if line.startswith("$ "):
                steps.append([line[2:], []])
            else:
                steps[-1][1].append(line)
        yield start + 1, [(command, "".join(out + "\n" for out in shown)) for command, shown in steps]


def anchor(heading):
    """The anchor a heading gets where the documents are read."""
    return re.sub(r"[^a-z0-9 _-]", "", heading.strip().lower()).replace(" ", "-")


def broken_links(source, name):
    """Names each relative link of a document that leads to no file, or to no
    heading of it."""
    with open(os.path.join(source, name), encoding="utf-8") as file:
        text = file.read()
    broken = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, place = target.partition("#")
        path = os.path.normpath(os.path.join(os.path.dirname(name), path)) if path else name
        full = os.path.join(source, path)
        if not os.path.isfile(full):
            broken.append(f"{name}: the link to {target} leads to no file\n")
        elif place:
            with open(full, encoding="utf-8") as file:
                headings = re.findall(r"^#+ (.*)$", file.read(), re.MULTILINE)
            if place not in map(anchor, headings):
                broken.append(f"{name}: the link to {target} leads to no heading of {path}\n")
    return broken


def run_document(source, build, name):
    source, build = os.path.abspath(source), os.path.abspath(build)
    with open(os.path.join(source, name), encoding="utf-8") as file:
        text = file.read()
    failures = []
    with tempfile.TemporaryDirectory(prefix="doc-examples-") as clone:
        os.symlink(build, os.path.join(clone, "build"))
        for folder in ("scripts", "boot_check"):
            os.symlink(os.path.join(source, folder), os.path.join(clone, folder))
        demo = [os.path.join(source, DEMO), "--built", build,
                os.path.join(clone, "demo")]
        subprocess.run(demo, check=True, stdout=subprocess.DEVNULL)
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
                       "HOME": clone, "TZ": "UTC"}
        folder = clone
        for line, steps in examples(text):
            if steps[0][0] in NOT_RUN:
                continue
            needs = RUN_WHERE_INSTALLED.get(steps[0][0], [])
            # Debian installs the emulators into /usr/games.
            where = os.environ.get("PATH", "/usr/bin:/bin") + ":/usr/games"
            if not all(shutil.which(program, path=where) for program in needs):
                continue
            for index, (command, shown) in enumerate(steps):
                if command.startswith("cd "):
                    folder = os.path.normpath(os.path.join(folder, command[3:]))
                    printed = ""
                else:
                    argv = demo if command == DEMO else ["bash", "-c", command]
                    printed = subprocess.run(argv, cwd=folder, env=environment,
                                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                             stderr=subprocess.STDOUT).stdout.decode(
                                                 "utf-8", "backslashreplace")
                if index == len(steps) - 1:
                    printed = re.sub(r"\n\n+\Z", "\n", printed)
                if printed != shown:
                    diff = difflib.unified_diff(shown.splitlines(True), printed.splitlines(True),
                                                "shown", "printed")
                    failures.append(f"{name}, the example at line {line}: $ {command}\n" +
                                    "".join(diff))
    return text, failures


def main():
    source, build = sys.argv[1], sys.argv[2]
    failures = []
    texts = []
    for name in DOCUMENTS:
        text, found = run_document(source, build, name)
        texts.append(text)
        failures += found + broken_links(os.path.abspath(source), name)
    failures += broken_links(os.path.abspath(source), "doc/internals.md")
    for command in list(NOT_RUN) + list(RUN_WHERE_INSTALLED):
        if not any(f"$ {command}\n" in text for text in texts):
            failures.append(f"no example starts with {command!r} any more: drop it from NOT_RUN\n")
    for failure in failures:
        sys.stderr.write(failure)
    if failures:
        sys.stderr.write(f"{len(failures)} example(s) do not print what the documents show\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
