"""What a boot of side 1 must leave in memory, worked out from an image's
headers, the files' data and a list of new sizes, without reading the copy
that is booted.

Its own small walk of the .fds format: side 1's disk information block (the
boot file code), the file count, and each counted file's header and data
block. A boot file's expected contents are its data (or the .bin given for
it) followed by zero bytes up to its size in the list, at the load address
the image's header names.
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
    side = next((p for p in pathlib.Path(folder).iterdir()
                 if p.is_dir() and p.name.lower() == "side1"), None)
    if side is None:
        return None
    for entry in side.iterdir():
        if entry.name.lower().startswith(f"{index:02x}-") and entry.name.lower().endswith(".bin"):
            return entry.read_bytes()
    return None


def is_counted_only(kind, addr, size):
    """A program file loaded into $2000-$5FFF: the loader reads it and counts
    it but writes none of it."""
    return kind == 0 and any(0x2000 <= (addr + i) & 0xFFFF < 0x6000 for i in range(max(size, 1)))


def expectation(image, folder=None, list_text=None):
    boot_code, count, files, ends_early = walk(image)
    last = files[-1] if files else None
    if ends_early and not (last and last["id"] <= boot_code and
                           is_counted_only(last["kind"], last["addr"], last["size"])):
        raise Unreadable(f"file {len(files)} of side 1 is not there")
    sizes = list_sizes(list_text) if list_text is not None else {}
    boot = []
    for f in files:
        if f["id"] > boot_code:
            continue
        data = f["data"]
        if folder is not None:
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
