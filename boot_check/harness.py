"""Runs an image under FCEUX and MAME with the project's own loader where the
console's disk firmware goes, and gives back the one line each engine's Lua
script prints.

Each run has a folder of its own, which is also the engine's $HOME, a time
limit, and ends the engine by its process id when the limit passes. MAME's
exit status says nothing (it exits 0 on a failure and may crash on exit with
a script loaded), so only the line counts.
"""

import os
import pathlib
import select
import signal
import subprocess
import tempfile

import expect

HERE = pathlib.Path(__file__).resolve().parent
ENGINES = ("FCEUX", "MAME")
SIDE_LENGTH = 65500
# Emulated time: a boot takes a few seconds of it at most.
FRAME_LIMIT = 1800
# Wall-clock time an engine gets before it is ended.
TIME_LIMIT = 60


def program(name):
    for folder in os.environ.get("PATH", "").split(os.pathsep) + ["/usr/games"]:
        path = pathlib.Path(folder) / name
        if path.is_file() and os.access(path, os.X_OK):
            return str(path)
    raise FileNotFoundError(f"{name} is not installed")


def build_loader(folder):
    """Assembles and links the loader into FOLDER/loader.bin, 8 KiB."""
    folder = pathlib.Path(folder)
    subprocess.run([program("ca65"), "-o", str(folder / "loader.o"), str(HERE / "loader.s")],
                   check=True)
    subprocess.run([program("ld65"), "-C", str(HERE / "loader.cfg"), "-o",
                    str(folder / "loader.bin"), str(folder / "loader.o")], check=True)
    loader = folder / "loader.bin"
    if loader.stat().st_size != 8192:
        raise RuntimeError("the loader is not 8 KiB")
    return loader


class Display:
    """A private Xvfb for FCEUX, which opens a window; ended by its id."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            [program("Xvfb"), "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "640x480x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 30)
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                self.__exit__(None, None, None)
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *_):
        if self.server.poll() is None:
            os.kill(self.server.pid, signal.SIGTERM)
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                os.kill(self.server.pid, signal.SIGKILL)
                self.server.wait()


def image_for_engines(image_path, folder, shown):
    """MAME takes only 16 + 65500 x N bytes: a headerless image gets the
    16-byte header in front, and a short last side is padded with zero bytes
    to its full length, as the expander pads it. Both engines boot the same
    bytes."""
    data = pathlib.Path(image_path).read_bytes()
    header = data[:4] == b"FDS\x1a" and len(data) > 16
    sides_bytes = data[16:] if header else data
    if not sides_bytes[:1] == b"\x01":
        return None, (f"{shown} is {len(data)} bytes that start neither with an image header "
                      "nor with a disk information block: boot a copy as the expander writes it")
    short = -len(sides_bytes) % SIDE_LENGTH
    if header and not short:
        return str(image_path), None
    sides = (len(sides_bytes) + short) // SIDE_LENGTH
    path = pathlib.Path(folder) / "whole-sides.fds"
    path.write_bytes(b"FDS\x1a" + bytes([sides % 256]) + bytes(11) + sides_bytes + bytes(short))
    return str(path), None


def run(engine, image_path, expected, loader, display=None, limit=TIME_LIMIT):
    """The result line of ENGINE for the image, against EXPECTED (the table
    of expect.expectation)."""
    shown, image_path = image_path, os.path.abspath(image_path)
    with tempfile.TemporaryDirectory(prefix="boot-check-") as folder:
        folder = pathlib.Path(folder)
        image, refusal = image_for_engines(image_path, folder, shown)
        if refusal:
            return f"BOOTCHECK FAIL {engine}: {refusal} |"
        result = folder / "result.txt"
        script = folder / "check.lua"
        script.write_text(
            "EXPECT = " + expect.to_lua(expected) + f'ENGINE = "{engine}"\n' +
            f"RESULT_FILE = [[{result}]]\nFRAME_LIMIT = {FRAME_LIMIT}\n" +
            (HERE / "check.lua").read_text() + (HERE / (engine.lower() + ".lua")).read_text())
        env = dict(os.environ, HOME=str(folder), XDG_RUNTIME_DIR=str(folder),
                   SDL_AUDIODRIVER="dummy")
        if engine == "FCEUX":
            (folder / ".fceux").mkdir()
            (folder / ".fceux" / "disksys.rom").write_bytes(loader.read_bytes())
            env["DISPLAY"] = display.name
            command = [program("fceux"), "--sound", "0", "--loadlua", str(script), image]
        else:
            roms = folder / "roms" / "fc_disksys"
            roms.mkdir(parents=True)
            (roms / "rp2c33a-01a.bin").write_bytes(loader.read_bytes())
            command = [program("mame"), "famicom", "-cart", "disksys", "-flop", image,
                       "-rompath", str(folder / "roms"), "-video", "none", "-sound", "none",
                       "-nothrottle", "-seconds_to_run", str(FRAME_LIMIT // 60 + 10),
                       "-autoboot_script", str(script)]
        log = open(folder / "log.txt", "wb")
        engine_process = subprocess.Popen(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                          stdout=log, stderr=subprocess.STDOUT,
                                          start_new_session=True)
        try:
            engine_process.wait(limit)
        except subprocess.TimeoutExpired:
            # The engine and whatever it started: the group its id names.
            os.killpg(engine_process.pid, signal.SIGKILL)
            engine_process.wait()
        finally:
            log.close()
        lines = result.read_text().splitlines() if result.exists() else []
        if len(lines) == 1 and lines[0].startswith("BOOTCHECK "):
            return lines[0]
        tail = (folder / "log.txt").read_text(errors="replace").strip().splitlines()[-3:]
        return (f"BOOTCHECK FAIL {engine}: its script printed no result within {limit} s" +
                ("; it said: " + " / ".join(tail) if tail else "") + " |")


def passed(line):
    return line.startswith("BOOTCHECK PASS ")


def verdicts(line):
    """Each boot file's index to ok, bad or unread, from a result line."""
    states = {}
    _, bar, tail = line.rpartition(" |")
    for part in tail.split() if bar else []:
        index, _, state = part.partition(":")
        states[int(index)] = state
    return states
