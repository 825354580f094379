"""What a boot of side 1 must leave in memory, worked out from an image's
headers, the files' data and a list of new sizes, or from the manifest of a
side rebuilt from its folder, without reading the copy that is booted.

Its own small walk of the .fds format: side 1's disk information block (the
boot file code), the file count, and each counted file's header and data
block. A boot file's expected contents are its data (or the .bin given for
it) followed by zero bytes up to its size in the list, at the load address
the image's header names. For a rebuilt side the manifest's lines take the
place of the headers: the files in the order of the lines, each with the
ID, kind and load address its line gives and its .bin as data.
"""

import pathlib
import re

SIDE_LENGTH = 65500
MARK = b"*NINTENDO-HVC*"


class Unreadable(Exception):
    pass


def side_one(image):
    """Side 1's bytes: behind a 16-byte image header, or at the start."""
    if image[:1] == b"\x01":
        side = image
    elif image[16:17] == b"\x01":
        side = image[16:]
    else:
        raise Unreadable("side 1 does not start with a disk information block")
    return side[:SIDE_LENGTH]


def walk(image):
    """Side 1's boot file code, file count and counted files, in disk order,
    and whether the count names a file the side does not hold."""
    side = side_one(image)
    if side[1:15] != MARK or len(side) < 58 or side[56] != 2:
        raise Unreadable("side 1 has no disk information block and file count")
    boot_code, count = side[25], side[57]
    files, at = [], 58
    for index in range(count):
        if at >= len(side) or side[at] != 3:
            return boot_code, count, files, True
        header = side[at:at + 16]
        size = int.from_bytes(header[13:15], "little")
        data_at = at + 16
        if len(header) < 16 or data_at + 1 + size > len(side) or side[data_at] != 4:
            raise Unreadable(f"file {index} of side 1 runs past the side's end")
        files.append({
            "index": index,
            "number": header[1],
            "id": header[2],
            "name": header[3:11],
            "addr": int.from_bytes(header[11:13], "little"),
            "size": size,
            "kind": header[15],
            "data": side[data_at + 1:data_at + 1 + size],
        })
        at = data_at + 1 + size
    return boot_code, count, files, False


def list_sizes(text):
    """Side 1's entries of an expansion list: index to new size (7FFF keeps
    the size). Only the plain form the tests write: sections headed by ;N,
    lines INDEX,SIZE in hexadecimal, the first entry for an index counting."""
    sizes, section, seen = {}, None, set()
    for line in re.split(r"\r\n|\r|\n", text):
        if line.startswith(";"):
            side = line[1:2]
            section = side if side not in seen else None
            seen.add(side)
            if side == "9":
                break
            continue
        if section != "1" or not line.strip():
            continue
        index, size = (int(part, 16) for part in line.strip().split(","))
        sizes.setdefault(index, size)
    return sizes


def folder_data(folder, index):
    """The .bin `fdsinfo --extract` writes for side 1's file INDEX, if any."""
    side = side_folder(folder)
    if side is None:
        return None
    for entry in side.iterdir():
        if entry.name.lower().startswith(f"{index:02x}-") and entry.name.lower().endswith(".bin"):
            return entry.read_bytes()
    return None


def side_folder(folder):
    return next((p for p in pathlib.Path(folder).iterdir()
                 if p.is_dir() and p.name.lower() == "side1"), None)


KINDS = {"PRG": 0, "CHR": 1, "VRAM": 2}


def manifest_name(text):
    """A manifest's name column as its 8 bytes: \\xNN for a byte, any other
    character for itself, zero bytes after a shorter name."""
    name = bytes(int(m.group(1), 16) if m.group(1) else ord(m.group(0))
                 for m in re.finditer(r"\\[xX]([0-9A-Fa-f]{2})|.", text))
    if not 1 <= len(name) <= 8:
        raise Unreadable(f"the manifest's name {text} is not 1 to 8 bytes")
    return name + bytes(8 - len(name))


def manifest(folder):
    """Side 1's files.txt in FOLDER: its boot file code, its count and its
    file lines in order, each as index, ID, name, kind and load address.
    Only what the tests write: comments after ';', blank lines, columns
    parted by blanks."""
    side = side_folder(folder)
    if side is None or not (side / "files.txt").is_file():
        raise Unreadable(f"{folder} has no side1/files.txt")
    boot_code = count = None
    lines = []
    for line in re.split(r"\r\n|\r|\n", (side / "files.txt").read_text()):
        words = line.partition(";")[0].split()
        if not words:
            continue
        if words[0].lower() in ("boot", "count") and len(words) == 2:
            value = int(words[1], 16)
            if words[0].lower() == "boot":
                boot_code = value
            else:
                count = value
            continue
        if len(words) != 6:
            raise Unreadable(f"the manifest's line {line!r} is not six columns")
        index, file_id, name, kind, addr, _ = words
        lines.append({"bin": int(index, 16), "id": int(file_id, 16), "name": manifest_name(name),
                      "kind": KINDS[kind.upper()] if kind.upper() in KINDS else int(kind, 16),
                      "addr": int(addr, 16)})
    if boot_code is None or count is None:
        raise Unreadable(f"{folder}'s side1/files.txt lacks its boot or count line")
    return boot_code, count, lines


def rebuilt(image, folder):
    """What walk gives, for side 1 as `expander --files FOLDER` rebuilds it
    from its manifest: the files of its lines in order, numbered in that
    order. While the count line is the original's, the count follows the
    files, as far above them as the original's was."""
    boot_code, count, lines = manifest(folder)
    _, stored, held, _ = walk(image)
    if count == stored:
        count = len(lines) + max(stored - len(held), 0)
    files = []
    for place, line in enumerate(lines):
        data = folder_data(folder, line["bin"])
        if data is None:
            raise Unreadable(f"{folder} has no .bin for the manifest's file {line['bin']:02X}")
        files.append(dict(line, index=place, number=place, size=len(data), data=data))
    return boot_code, count, files[:count], count > len(files)


def is_counted_only(kind, addr, size):
    """A program file loaded into $2000-$5FFF: the loader reads it and counts
    it but writes none of it."""
    return kind == 0 and any(0x2000 <= (addr + i) & 0xFFFF < 0x6000 for i in range(max(size, 1)))


def expectation(image, folder=None, list_text=None, manifest=False):
    """What a boot of the copy must load: from IMAGE's side 1 grown by the
    list or given new data by FOLDER's .bin files; with MANIFEST, from side
    1 as FOLDER's files.txt rebuilds it."""
    if manifest:
        boot_code, count, files, ends_early = rebuilt(image, folder)
    else:
        boot_code, count, files, ends_early = walk(image)
    # A boot file loaded into $2000-$5FFF hands the console to the game: a
    # counted file missing anywhere behind it is never looked for.
    handed_over = any(f["id"] <= boot_code and is_counted_only(f["kind"], f["addr"], f["size"])
                      for f in files)
    if ends_early and not handed_over:
        raise Unreadable(f"file {len(files)} of side 1 is not there")
    sizes = list_sizes(list_text) if list_text is not None else {}
    boot = []
    for f in files:
        if f["id"] > boot_code:
            continue
        data = f["data"]
        if folder is not None and not manifest:
            data = folder_data(folder, f["index"]) or data
        size = len(data)
        listed = sizes.get(f["index"], 0x7FFF)
        if listed != 0x7FFF:
            if listed < len(data):
                raise Unreadable(f"the list makes file {f['index']} smaller than its data")
            size = listed
        data = data + bytes(size - len(data))
        boot.append(dict(f, size=size, data=data,
                         counted_only=is_counted_only(f["kind"], f["addr"], size)))
    return {"boot_code": boot_code, "count": count, "ends_early": ends_early,
            "names": [f["name"] for f in files], "files": boot}


def shown_name(name):
    return "".join(chr(b) if 0x20 < b < 0x7F and b not in b'"\\' else "." for b in name)


def to_lua(expected):
    """The expectation as a Lua table, which the engines' scripts take."""
    lines = ["{",
             f"  boot_code = {expected['boot_code']},",
             f"  count = {expected['count']},",
             f"  ends_early = {'true' if expected['ends_early'] else 'false'},",
             "  names = {" + ", ".join(f'[{i}] = "{shown_name(n)}"'
                                       for i, n in enumerate(expected["names"])) + "},",
             "  files = {"]
    for f in expected["files"]:
        lines.append(
            f'    {{index = {f["index"]}, id = {f["id"]}, name = "{shown_name(f["name"])}", '
            f'kind = {f["kind"]}, addr = {f["addr"]}, size = {f["size"]}, '
            f'counted_only = {"true" if f["counted_only"] else "false"}, '
            f'data = "{f["data"].hex()}"}},')
    lines += ["  },", "}"]
    return "\n".join(lines) + "\n"
