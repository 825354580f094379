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


def file_at(copy, index):
    """The offset of side 1's file INDEX's header block in a headed copy."""
    data = copy.read_bytes()
    at = 16 + 58
    for _ in range(index):
        at += 16 + 1 + int.from_bytes(data[at + 13:at + 15], "little")
    return at


def broken(name, where, byte):
    """The copy a list gives with one byte changed: WHERE(copy) gives its
    offset, BYTE(old) the new value."""
    def make(work):
        copy, expected = grown_by_list(name)(work)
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
CASES += [
    ("famistudio-fds-patched.fds through a .qd and back", through_qd("famistudio-fds-patched.fds"),
     None),
    ("the disk mark broken", broken("ca65-example.fds", lambda copy: 16 + 5, lambda old: old ^ 0x20),
     "the disk information block's mark differs at its byte 5"),
    ("a header block code broken",
     broken("ca65-example.fds", lambda copy: file_at(copy, 2), lambda old: 0x05),
     "file 2 (FILE2...): its header block's code reads 05, not 03"),
    ("a data block code broken",
     broken("audio-test-db.fds", lambda copy: file_at(copy, 1) + 16, lambda old: 0x03),
     "file 1 (SWAP....): its data block's code reads 03, not 04"),
    ("a file size broken",
     broken("ca65-example.fds", lambda copy: file_at(copy, 1) + 13, lambda old: old + 1),
     "file 1 (FILE1...): the drive read 11 bytes"),
    ("a pattern byte broken",
     broken("ca65-example.fds", lambda copy: file_at(copy, 3) + 17 + 100, lambda old: old ^ 0xFF),
     "file 3 (FILE3...): its byte 100 at PPU $1064 reads"),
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
