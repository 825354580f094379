"""Copies the expander writes boot under FCEUX and MAME with the project's
own loader: every boot file lands byte-exact where its header says, and a
copy with one byte broken fails, naming what is wrong, on both engines.

What each boot must leave in memory comes from the test's inputs (the
original image, the list, the folder it edited), never from the copy.

    boot_loads_test.py SOURCE_DIR EXPANDER FDSINFO IMAGES_DIR
"""

import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile

SOURCE, EXPANDER, FDSINFO, IMAGES = sys.argv[1:5]
sys.dont_write_bytecode = True  # nothing is written into the sources
sys.path.insert(0, str(pathlib.Path(SOURCE) / "boot_check"))
import expect  # noqa: E402
import harness  # noqa: E402

REAL_IMAGES = ("ca65-example.fds", "audio-test-db.fds", "famistudio-fds-template.fds",
               "famistudio-fds-patched.fds")


def tool(*arguments):
    # The expander's warnings (a grown file reaching into the next one) are
    # expected here; what it says shows only when it fails.
    done = subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise RuntimeError(" ".join(arguments) + " failed:\n" + done.stdout.decode(errors="replace"))


def original(name):
    return (pathlib.Path(IMAGES) / name).read_bytes()


def by_list(name, work, list_text):
    """The copy a list gives, and what its boot must load."""
    listed = work / "list.txt"
    listed.write_text(list_text)
    copy = work / "copy.fds"
    tool(EXPANDER, str(pathlib.Path(IMAGES) / name), str(copy), str(listed))
    return copy, expect.expectation(original(name), list_text=list_text)


def grown_by_list(name):
    # The first file (program code, loaded at boot on every real image) grows.
    def make(work):
        size = expect.walk(original(name))[2][0]["size"]
        return by_list(name, work, f";1\n0,{size + 0x123:X}\n;9\n")
    return make


def edited_by_folder(name):
    # The first pattern file (picture memory), else the first file, gets new
    # bytes over its start and 40 (hex) more.
    def make(work):
        files = expect.walk(original(name))[2]
        edited = next((f for f in files if f["kind"] == 1), files[0])
        folder = work / "files"
        tool(FDSINFO, "--extract", str(pathlib.Path(IMAGES) / name), str(folder))
        target = next((folder / "side1").glob(f"{edited['index']:02x}-*.bin"))
        data = bytes((7 * i + 1) % 256 for i in range(64)) + target.read_bytes()[64:]
        target.write_bytes(data + bytes(range(0x40)))
        copy = work / "copy.fds"
        tool(EXPANDER, "--files", str(folder), str(pathlib.Path(IMAGES) / name), str(copy))
        return copy, expect.expectation(original(name), folder=folder)
    return make


def through_qd(name):
    def make(work):
        copy, expected = grown_by_list(name)(work)
        tool(FDSINFO, "--to-qd", str(copy), str(work / "copy.qd"))
        back = work / "back.fds"
        tool(FDSINFO, "--from-qd", str(work / "copy.qd"), str(back), "--header")
        return back, expected
    return make


ADDED_NAME = "ADDEDPRG"
ADDED_DATA = bytes((5 * i + 3) % 256 for i in range(0x180))


def free_address(files, size):
    """The first CPU address from 7000 on, in steps of 100 (hex) below e000,
    where SIZE bytes overlap no boot file's load range."""
    taken = [(f["addr"], f["addr"] + max(f["size"], 1)) for f in files if f["kind"] == 0]
    for at in range(0x7000, 0xE000 - size + 1, 0x100):
        if all(at + size <= start or end <= at for start, end in taken):
            return at
    raise RuntimeError("no CPU room for a file")


def file_lines(lines):
    """Where the file lines of a manifest's LINES stand."""
    return [k for k, line in enumerate(lines)
            if re.match(r"[0-9A-Fa-f]{2}\s", line.partition(";")[0].strip() + " ")]


def added(side, lines, files, boot_code):
    # A boot file of new bytes, with the boot file code as its ID and an
    # index above every .bin's, goes in behind the first file.
    index = 1 + max(int(p.name[:2], 16) for p in side.glob("[0-9a-fA-F][0-9a-fA-F]-*.bin"))
    (side / f"{index:02X}-{ADDED_NAME}.bin").write_bytes(ADDED_DATA)
    address = free_address(files, len(ADDED_DATA))
    at = file_lines(lines)[0]
    lines.insert(at + 1, f"{index:02X} {boot_code:02X} {ADDED_NAME} PRG  {address:04X} 0")


def added_last(side, lines, files, boot_code):
    # A file that does not load at boot goes in behind the last one: on an
    # image whose last file is loaded into 2000-5fff, behind that write, so
    # the surplus the count keeps is looked for behind a file that is there.
    index = 1 + max(int(p.name[:2], 16) for p in side.glob("[0-9a-fA-F][0-9a-fA-F]-*.bin"))
    (side / f"{index:02X}-{ADDED_NAME}.bin").write_bytes(ADDED_DATA)
    lines.insert(file_lines(lines)[-1] + 1, f"{index:02X} {boot_code + 1:02X} {ADDED_NAME} PRG  "
                 f"{free_address(files, len(ADDED_DATA)):04X} 0")


def moved(side, lines, files, boot_code):
    # The first file goes behind the others, or in front of a last one loaded
    # into 2000-5fff, which ends the walk as it ends a boot.
    places = file_lines(lines)
    line = lines.pop(places[0])
    last = files[-1]
    ends = expect.is_counted_only(last["kind"], last["addr"], last["size"])
    lines.insert(places[-1] - 1 if ends else places[-1], line)


def retagged(side, lines, files, boot_code):
    # The second file loads to a CPU address no boot file uses, itself
    # included, so that its old place and its new one do not overlap.
    at = file_lines(lines)[1]
    words = lines[at].split()
    words[4] = f"{free_address(files, files[1]['size']):04X}"
    lines[at] = " ".join(words)


def rebuilt(name, edit):
    """The copy `--files` rebuilds side 1 into after EDIT changed the
    extracted manifest's lines, and what its boot must load, from the
    manifest the test wrote."""
    def make(work):
        source = str(pathlib.Path(IMAGES) / name)
        folder = work / "files"
        tool(FDSINFO, "--extract", source, str(folder))
        side = folder / "side1"
        lines = (side / "files.txt").read_text().split("\n")
        boot_code, _, files, _ = expect.walk(original(name))
        edit(side, lines, [f for f in files if f["id"] <= boot_code], boot_code)
        (side / "files.txt").write_text("\n".join(lines))
        copy = work / "copy.fds"
        tool(EXPANDER, "--files", str(folder), source, str(copy))
        return copy, expect.expectation(original(name), folder=folder, manifest=True)
    return make


def file_at(copy, index):
    """The offset of side 1's file INDEX's header block in a headed copy."""
    data = copy.read_bytes()
    at = 16 + 58
    for _ in range(index):
        at += 16 + 1 + int.from_bytes(data[at + 13:at + 15], "little")
    return at


def broken(made, where, byte):
    """The copy MADE gives with one byte changed: WHERE(copy) gives its
    offset, BYTE(old) the new value."""
    def make(work):
        copy, expected = made(work)
        data = bytearray(copy.read_bytes())
        at = where(copy)
        data[at] = byte(data[at])
        copy.write_bytes(data)
        return copy, expected
    return make


# Each case: its name, how its copy and expectation are made, and None for a
# boot that matches or the words its failure must hold on both engines.
CASES = [(f"{name} grown by a list", grown_by_list(name), None) for name in REAL_IMAGES]
CASES += [(f"{name} edited in a folder", edited_by_folder(name), None) for name in REAL_IMAGES]
CASES += [(f"{name} rebuilt with a file {how}", rebuilt(name, edit), None)
          for name in REAL_IMAGES
          for how, edit in (("added", added), ("moved", moved), ("retagged", retagged))]
CASES += [(f"{name} rebuilt with a file added behind its last", rebuilt(name, added_last), None)
          for name in ("ca65-example.fds", "audio-test-db.fds")]
CASES += [
    ("famistudio-fds-patched.fds through a .qd and back", through_qd("famistudio-fds-patched.fds"),
     None),
    ("the disk mark broken",
     broken(grown_by_list("ca65-example.fds"), lambda copy: 16 + 5, lambda old: old ^ 0x20),
     "the disk information block's mark differs at its byte 5"),
    ("a header block code broken",
     broken(grown_by_list("ca65-example.fds"), lambda copy: file_at(copy, 2),
            lambda old: 0x05),
     "file 2 (FILE2...): its header block's code reads 05, not 03"),
    ("a data block code broken",
     broken(grown_by_list("audio-test-db.fds"), lambda copy: file_at(copy, 1) + 16,
            lambda old: 0x03),
     "file 1 (SWAP....): its data block's code reads 03, not 04"),
    ("a file size broken",
     broken(grown_by_list("ca65-example.fds"), lambda copy: file_at(copy, 1) + 13,
            lambda old: old + 1),
     "file 1 (FILE1...): the drive read 11 bytes"),
    ("a pattern byte broken",
     broken(grown_by_list("ca65-example.fds"), lambda copy: file_at(copy, 3) + 17 + 100,
            lambda old: old ^ 0xFF),
     "file 3 (FILE3...): its byte 100 at PPU $1064 reads"),
    # The manifest says 7000 for the added file; its header in the copy says
    # 7100.
    ("an added file's load address broken",
     broken(rebuilt("ca65-example.fds", added), lambda copy: file_at(copy, 1) + 12,
            lambda old: old + 1),
     "file 1 (ADDEDPRG): the drive read 384 bytes of kind 0 for $7100, where 384 bytes of "
     "kind 0 for $7000 were expected"),
    ("a byte of an added file broken",
     broken(rebuilt("famistudio-fds-template.fds", added),
            lambda copy: file_at(copy, 1) + 17 + 5, lambda old: old ^ 0x5A),
     "file 1 (ADDEDPRG): its byte 5 at CPU $7705 reads"),
]


def main():
    try:
        for name in ("ca65", "ld65", "fceux", "mame", "Xvfb"):
            harness.program(name)
    except FileNotFoundError as missing:
        print(f"{missing}: scripts/test-boot.sh installs what the boot test needs")
        return 1 if os.environ.get("BOOT_CHECK_REQUIRED") else 77
    if not all((pathlib.Path(IMAGES) / name).is_file() for name in REAL_IMAGES):
        print(f"The real images are not in {IMAGES}")
        return 1 if os.environ.get("REQUIRE_SHARED_IMAGES") else 77
    with tempfile.TemporaryDirectory(prefix="boot-test-") as top:
        top = pathlib.Path(top)
        loader = harness.build_loader(top)
        made = []
        for number, (name, make, _) in enumerate(CASES):
            work = top / str(number)
            work.mkdir()
            made.append(make(work))
        with harness.Display() as display, concurrent.futures.ThreadPoolExecutor(6) as pool:
            runs = {(number, engine): pool.submit(harness.run, engine, str(copy), expected, loader,
                                                  display)
                    for number, (copy, expected) in enumerate(made)
                    for engine in harness.ENGINES}
            failed = 0
            for (number, engine), future in runs.items():
                name, _, words = CASES[number]
                line = future.result()
                if words is None:
                    good = harness.passed(line)
                else:
                    good = not harness.passed(line) and words in line
                failed += not good
                wanted = "a match" if words is None else f"a failure saying: {words}"
                print(f"{'ok  ' if good else 'FAIL'} {name}, {engine}: {line}" +
                      ("" if good else f"\n     wanted {wanted}"))
    print(f"{len(runs) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
