"""Boots an image's side 1 under FCEUX and MAME with the project's own loader
and says, per boot file, where it loaded and whether it holds what the
image's own headers and data blocks promise. Exit status 0 only when every
boot file matched on both engines.

    boot_check.py IMAGE
"""

import pathlib
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing is written into the sources
import expect  # noqa: E402
import harness  # noqa: E402

SHOWN = {"ok": "matched", "bad": "did not match", "unread": "not reached",
         "covered": "read, then all loaded over by later files"}
KINDS = {0: "PRG", 1: "CHR", 2: "VRAM"}


def where(file):
    if file["counted_only"]:
        return f"CPU {file['addr']:04x}, read and counted, not written (a register)"
    space, wrap = ("CPU", 0x10000) if file["kind"] == 0 else ("PPU", 0x4000)
    first = file["addr"] % wrap
    last = (file["addr"] + max(file["size"], 1) - 1) % wrap
    return f"{space} {first:04x}-{last:04x}"


def main(arguments):
    if len(arguments) != 1 or arguments[0].startswith("-"):
        sys.stderr.write("usage: scripts/boot-check.sh IMAGE\n")
        return 2
    image = arguments[0]
    try:
        expected = expect.expectation(pathlib.Path(image).read_bytes())
    except OSError as error:
        sys.stderr.write(f"boot-check: can't read {image}: {error.strerror}\n")
        return 1
    except expect.Unreadable as error:
        sys.stderr.write(f"boot-check: {image}: {error}\n")
        return 1
    with tempfile.TemporaryDirectory(prefix="boot-check-") as folder:
        loader = harness.build_loader(folder)
        with harness.Display() as display:
            lines = {engine: harness.run(engine, image, expected, loader, display)
                     for engine in harness.ENGINES}
    files = expected["files"]
    print(f"{image}, side 1: boot file code {expected['boot_code']:02x}, "
          f"{expected['count']} counted files, {len(files)} loaded at boot "
          "(numbers are hexadecimal, decimal in parentheses):")
    states = {engine: harness.verdicts(line) for engine, line in lines.items()}
    for file in files:
        shown = {engine: SHOWN.get(states[engine].get(file["index"]), "not reached")
                 for engine in harness.ENGINES}
        if len(set(shown.values())) == 1:
            verdict = f"{shown['FCEUX']} under FCEUX and MAME"
        else:
            verdict = ", ".join(f"{text} under {engine}" for engine, text in shown.items())
        print(f"  file {file['index']} {expect.shown_name(file['name'])} "
              f"(ID {file['id']:02x}, {KINDS.get(file['kind'], 'kind %02x' % file['kind'])}, "
              f"{file['size']:x} ({file['size']}) bytes): {where(file)}: {verdict}")
    if expected["ends_early"]:
        print(f"  file {len(expected['names'])} is counted but not on the disk: the walk ends "
              "behind a file loaded into 2000-5fff, as a boot does")
    for engine, line in lines.items():
        print(line.removeprefix("BOOTCHECK ").rpartition(" |")[0])
    if all(harness.passed(line) for line in lines.values()):
        print("Every boot file loads byte-exact where its header says, under FCEUX and MAME.")
        return 0
    print("Not every boot file loads as the image's headers promise.")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
