#!/usr/bin/env python3
"""Livrix against its peers on a real X display (Xvfb), whole processes, interleaved in one run.

    bench/view_vs_peers.py BUILD_DIR [--runs N] [--wm] [--size WxH] [--shots DIR]

Two measures, each printed as median/min/max over interleaved runs with its ratios:

  view      a 5000 x 5000 true-colour BMP: feh and nsxiv from exec to their first paint of the picture,
            against Livrix from the click on "View Image" (BMP mode, the file selected) to the viewer's
            first paint of it. The click comes from an xdotool started before and fed its commands, so
            the time from the click holds no process start, as a user's click does not.
  start-up  Livrix from exec to the main window's first paint, against bench/startup_bare.cpp (a bare Qt
            window with a label and a button) from exec to its first paint.

"First paint" is found by polling the screen: the script speaks the X protocol itself (GetImage on the
root window, every 16th row per poll, about a millisecond each) instead of running a screenshot
program per poll, which would cost more than the paints it times. A picture counts as painted once a
pixel of its known colour appears outside the windows that were up before (Livrix's main window shows
the picture in its preview, so that window is left out). A window counts as painted once three of its
pixels show the colours they settle to, sampled in an untimed run before. --shots saves the screen as
the detector first saw each kind of paint, to check it by eye.

Needs Xvfb, xauth and xdotool; feh and nsxiv are timed when installed. Run as root, it installs what
is missing with apt-get; otherwise it names what is missing and skips what needs it. The start-up
measure needs the build configured with -DLIVRIX_BENCH=ON (for bench_startup_bare). A benchmark, not a
test: scripts/test does not run it.
"""

import argparse
import os
import re
import secrets
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PICTURE_SIDE = 5000
# The picture: one colour with a grid of dark lines; scaled down or cut, its cells keep the colour.
PICTURE_RGB = (0x2E, 0x8B, 0x57)
GRID_RGB = (0x20, 0x20, 0x20)
GRID_STEP = 250
# Scaling viewers may round a channel by a step or two.
TOLERANCE = 3
ROW_STEP = 16
TIMEOUT = 30.0

PACKAGES = {"Xvfb": "xvfb", "xauth": "xauth", "xdotool": "xdotool", "feh": "feh", "nsxiv": "nsxiv"}
REQUIRED = ("Xvfb", "xauth", "xdotool")


# ---------------------------------------------------------------------------------------------
# A minimal X client: enough to read pixels of the root window.


class XScreen:
    def __init__(self, display, cookie):
        number = display.lstrip(":").split(".")[0]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{number}")
        name = b"MIT-MAGIC-COOKIE-1"
        data = bytes.fromhex(cookie)
        setup = struct.pack("<BxHHHHxx", 0x6C, 11, 0, len(name), len(data))
        self.sock.sendall(setup + _padded(name) + _padded(data))
        status, _, _, _, length = struct.unpack("<BBHHH", self._read(8))
        info = self._read(length * 4)
        if status != 1:
            raise RuntimeError("X server refused the connection: " + info.decode(errors="replace"))
        vendor_length = struct.unpack_from("<H", info, 16)[0]
        formats, byte_order = info[21], info[22]
        depths = {}
        for i in range(formats):
            depth, bits = struct.unpack_from("<BB", info, 32 + _pad4(vendor_length) + 8 * i)
            depths[depth] = bits
        screen = 32 + _pad4(vendor_length) + 8 * formats
        self.root = struct.unpack_from("<I", info, screen)[0]
        self.width, self.height = struct.unpack_from("<HH", info, screen + 20)
        depth = info[screen + 38]
        if depth != 24 or depths.get(24) != 32 or byte_order != 0:
            raise RuntimeError("the screen must be 24-bit colour in 32-bit little-endian pixels")

    def _read(self, count):
        chunks = []
        while count:
            chunk = self.sock.recv(min(count, 1 << 20))
            if not chunk:
                raise RuntimeError("the X server closed the connection")
            chunks.append(chunk)
            count -= len(chunk)
        return b"".join(chunks)

    def images(self, rects):
        """The pixels (B, G, R, pad per pixel) of each (x, y, width, height), all asked in one go."""
        request = b"".join(
            struct.pack("<BBHIhhHHI", 73, 2, 5, self.root, x, y, w, h, 0xFFFFFFFF) for x, y, w, h in rects
        )
        self.sock.sendall(request)
        replies = []
        while len(replies) < len(rects):
            header = self._read(32)
            if header[0] == 0:
                raise RuntimeError(f"X error {header[1]} on GetImage")
            if header[0] != 1:
                continue  # an event; none is selected, but skip it if one comes
            replies.append(self._read(struct.unpack_from("<I", header, 4)[0] * 4))
        return replies

    def pixel(self, x, y):
        b, g, r, _ = self.images([(x, y, 1, 1)])[0]
        return (r, g, b)


def write_png(screen, path):
    """The whole screen as a PNG, to check by eye what the detector took for a first paint."""
    data = screen.images([(0, 0, screen.width, screen.height)])[0]
    stride = screen.width * 4
    raw = bytearray()
    for y in range(screen.height):
        row = bytearray(data[y * stride:(y + 1) * stride])
        row[0::4], row[2::4] = row[2::4], row[0::4]  # B G R pad, to R G B A
        row[3::4] = b"\xff" * screen.width
        raw += b"\0" + row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", screen.width, screen.height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 1))
                + chunk(b"IEND", b""))


def _pad4(n):
    return (n + 3) & ~3


def _padded(data):
    return data + b"\0" * (_pad4(len(data)) - len(data))


def colour_classes(rgb, tolerance):
    """A byte table marking the values near each channel of rgb: b, g and r (the three ranges must not
    overlap), and "." for every other value; a pixel of the colour then reads "bgr" at a multiple of 4."""
    table = bytearray(b"." * 256)
    for channel, mark in zip(reversed(rgb), b"bgr"):
        for value in range(max(0, channel - tolerance), min(255, channel + tolerance) + 1):
            if table[value] != ord("."):
                raise ValueError("the channels of the picture's colour lie too close together")
            table[value] = mark
    return bytes(table)


PICTURE_CLASSES = colour_classes(PICTURE_RGB, TOLERANCE)


def sample_rows(rects, step=ROW_STEP):
    rows = []
    for x, y, w, h in rects:
        if w > 0 and h > 0:
            rows += [(x, row, w, 1) for row in range(y + step // 2, y + h, step)]
    return rows


def shows_picture(screen, rows):
    for data in screen.images(rows):
        marks = data.translate(PICTURE_CLASSES)
        found = marks.find(b"bgr")
        while found >= 0:
            if found % 4 == 0:
                return True
            found = marks.find(b"bgr", found + 1)
    return False


def outside(screen, box):
    """The screen without the rectangle box, as up to four rectangles."""
    x, y, w, h = box
    left, top = max(0, x), max(0, y)
    right, bottom = min(screen.width, x + w), min(screen.height, y + h)
    return [
        (0, 0, screen.width, top),
        (0, bottom, screen.width, screen.height - bottom),
        (0, top, left, bottom - top),
        (right, top, screen.width - right, bottom - top),
    ]


def wait_until(condition, what, timeout=TIMEOUT):
    limit = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > limit:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.001)
    return time.monotonic()


# ---------------------------------------------------------------------------------------------
# The environment: packages, the display, the picture, Livrix's settings.


def missing_programs():
    return [program for program in PACKAGES if shutil.which(program) is None]


def install_missing():
    missing = missing_programs()
    if not missing or os.geteuid() != 0 or shutil.which("apt-get") is None:
        return
    packages = sorted({PACKAGES[p] for p in missing})
    print("installing " + " ".join(packages), flush=True)
    for _ in range(30):
        result = subprocess.run(
            ["apt-get", "install", "-y", "--no-install-recommends"] + packages,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )
        if result.returncode == 0 or "lock" not in result.stderr:
            break
        time.sleep(10)  # other work on this machine holds the package lock


class Display:
    """A private Xvfb on a free display number, reachable only with its own cookie."""

    def __init__(self, place, size, with_wm):
        self.cookie = secrets.token_hex(16)
        server_auth = os.path.join(place, "server.auth")
        self.client_auth = os.path.join(place, "client.auth")
        # The server takes every cookie of its file, whatever display the entry names.
        _xauth(server_auth, ":0", self.cookie)
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp", "-br",
             "-auth", server_auth],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        self.wm = None
        try:
            with os.fdopen(read_end) as number:
                self.name = ":" + number.readline().strip()
            if self.name == ":":
                raise RuntimeError("Xvfb did not start")
            _xauth(self.client_auth, self.name, self.cookie)
            self.env = dict(os.environ, DISPLAY=self.name, XAUTHORITY=self.client_auth, QT_QPA_PLATFORM="xcb")
            if with_wm and shutil.which("openbox"):
                self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                time.sleep(1.0)
            self.screen = XScreen(self.name, self.cookie)
        except BaseException:
            self.close()
            raise

    def close(self):
        for process in (self.wm, self.server):
            if process:
                process.terminate()
                process.wait()


def _xauth(path, display, cookie):
    open(path, "a").close()  # xauth warns about a file it has to create
    subprocess.run(["xauth", "-q", "-f", path, "add", display, "MIT-MAGIC-COOKIE-1", cookie], check=True)


def write_picture(path, side):
    row_bytes = side * 3
    padding = b"\0" * ((4 - row_bytes % 4) % 4)
    cell = bytes(reversed(PICTURE_RGB))
    grid = bytes(reversed(GRID_RGB))
    plain = b"".join(grid * 2 + cell * (GRID_STEP - 2) for _ in range(side // GRID_STEP))
    plain = (plain + cell * side)[:row_bytes] + padding
    line = grid * side + padding
    image = len(plain) * side
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + image, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, image, 2835, 2835, 0, 0))
        for y in range(side):
            f.write(line if y % GRID_STEP < 2 else plain)


# ---------------------------------------------------------------------------------------------
# Windows, as xdotool finds them.


def find_window(env, title, timeout=TIMEOUT):
    found = subprocess.run(
        ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + re.escape(title) + "$"],
        env=env, capture_output=True, text=True, timeout=timeout, check=True,
    )
    return found.stdout.split()[0]


def geometry(env, window):
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                           capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in shell.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def xdotool(env, *arguments):
    subprocess.run(["xdotool"] + [str(a) for a in arguments], env=env, check=True)


def end(process):
    process.send_signal(signal.SIGKILL)
    process.wait()


# ---------------------------------------------------------------------------------------------
# The measures


class Bench:
    def __init__(self, display, place, livrix, bare, shots=None):
        self.display, self.screen, self.env = display, display.screen, display.env
        self.shots, self.shot_names = shots, set()
        self.livrix, self.bare = livrix, bare
        self.picture_dir = os.path.join(place, "picture")
        os.makedirs(self.picture_dir)
        self.picture = os.path.join(self.picture_dir, "williams.bmp")
        write_picture(self.picture, PICTURE_SIDE)
        self.car_dir = os.path.join(place, "cars")
        os.makedirs(self.car_dir)
        for i in range(30):
            open(os.path.join(self.car_dir, f"CAR{i}.JAM"), "w").close()
        config = os.path.join(place, "config")
        os.makedirs(config)
        with open(os.path.join(config, "Livrix.INI"), "w") as ini:
            # Both paths set: no preferences window opens at the start.
            ini.write("[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n")
        self.env = dict(self.env, XDG_CONFIG_HOME=config, HOME=place)
        self.whole_screen = sample_rows([(0, 0, self.screen.width, self.screen.height)])
        self.window_points = {}

    def shot(self, name):
        if self.shots and name not in self.shot_names:
            self.shot_names.add(name)
            write_png(self.screen, os.path.join(self.shots, name + ".png"))

    def wait_for_clear_screen(self):
        wait_until(lambda: not shows_picture(self.screen, self.whole_screen), "the picture to go")

    def peer(self, program):
        """A peer viewer: from exec to its first paint of the picture."""
        start = time.monotonic()
        process = subprocess.Popen([program, self.picture], env=self.env, cwd=self.picture_dir,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            painted = wait_until(lambda: shows_picture(self.screen, self.whole_screen), program + "'s paint")
            self.shot(program)
        finally:
            end(process)
        self.wait_for_clear_screen()
        return (painted - start) * 1000

    def livrix_view(self):
        """Livrix: from the click on View Image to the viewer's first paint of the picture."""
        process = subprocess.Popen([self.livrix], env=self.env, cwd=self.picture_dir,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            main = find_window(self.env, "GP2 Livrix")
            box = geometry(self.env, main)
            preview = sample_rows([(box[0] + 8, box[1] + 12, 64, 41)], step=4)
            time.sleep(0.3)
            # "List Files of Type": open its list and take the second entry, BMP Files.
            xdotool(self.env, "mousemove", "--window", main, 78, 323, "click", 1)
            time.sleep(0.3)
            xdotool(self.env, "key", "Down", "Return")
            time.sleep(0.3)
            # The one file in the list; selecting it loads it into the preview.
            xdotool(self.env, "mousemove", "--window", main, 60, 138, "click", 1)
            wait_until(lambda: shows_picture(self.screen, preview), "the preview")
            time.sleep(0.3)
            rows = sample_rows(outside(self.screen, box))
            if shows_picture(self.screen, rows):
                raise RuntimeError("the picture is on the screen before the click")
            # One xdotool, started before and fed its commands: a user's click starts no process, so
            # the time from the click counts none either.
            driver = subprocess.Popen(["xdotool", "-"], env=self.env, stdin=subprocess.PIPE)
            try:
                driver.stdin.write(f"mousemove --window {main} 112 20\n".encode())
                driver.stdin.flush()
                time.sleep(0.3)
                self.shot("livrix-before-click")
                start = time.monotonic()
                driver.stdin.write(b"click 1\n")
                driver.stdin.flush()
                painted = wait_until(lambda: shows_picture(self.screen, rows), "Livrix's viewer")
                self.shot("livrix-view")
            finally:
                driver.stdin.close()
                driver.wait()
        finally:
            end(process)
        self.wait_for_clear_screen()
        return (painted - start) * 1000

    # Start-up: points of the window (relative to it) whose settled colours mark its paint.
    POINTS = ((450, 50), (240, 200), (40, 15))

    def settle_window(self, key, command, title):
        """An untimed run: where the window lies and what its sample points show once it is up."""
        process = subprocess.Popen(command, env=self.env, cwd=self.car_dir,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            x, y, _, _ = geometry(self.env, find_window(self.env, title))
            points = [(x + px, y + py) for px, py in self.POINTS]
            time.sleep(1.5)
            colours = [self.screen.pixel(*p) for p in points]
        finally:
            end(process)
        time.sleep(0.3)
        if colours == [self.screen.pixel(*p) for p in points]:
            raise RuntimeError(f"{key}'s window shows nothing at its sample points")
        self.window_points[key] = (points, colours)

    def startup(self, key, command):
        points, colours = self.window_points[key]
        rects = [(x, y, 1, 1) for x, y in points]

        def painted():
            return [(r, g, b) for b, g, r, _ in self.screen.images(rects)] == colours

        if painted():
            raise RuntimeError(f"{key}'s window is on the screen before its start")
        start = time.monotonic()
        process = subprocess.Popen(command, env=self.env, cwd=self.car_dir,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            shown = wait_until(painted, key + "'s window")
            self.shot(key + "-start")
        finally:
            end(process)
        wait_until(lambda: not painted(), key + "'s window to go")
        return (shown - start) * 1000


# ---------------------------------------------------------------------------------------------
# The report


def summary(label, values):
    if not values:
        return
    print(f"  {label:<44} median {statistics.median(values):7.1f} ms   min {min(values):7.1f}   "
          f"max {max(values):7.1f}")


def ratio(label, numerator, denominator, goal=""):
    """The ratio of the medians, and the median of the ratios of each run's pair (the two ran one after
    the other, under much the same load)."""
    if numerator and denominator:
        of_medians = statistics.median(numerator) / statistics.median(denominator)
        per_run = statistics.median(n / d for n, d in zip(numerator, denominator))
        print(f"  {label:<44} {of_medians:6.2f}   (per run: {per_run:.2f}){'   ' + goal if goal else ''}")


def load():
    one, five, fifteen = os.getloadavg()
    return f"load average {one:.1f} / {five:.1f} / {fifteen:.1f} on {os.cpu_count()} CPUs"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", help="a build directory of Livrix (Release; -DLIVRIX_BENCH=ON for start-up)")
    parser.add_argument("--runs", type=int, default=7, help="interleaved runs of each program (7)")
    parser.add_argument("--wm", action="store_true", help="run openbox on the display")
    parser.add_argument("--size", default="1280x1024", help="the screen size (1280x1024)")
    parser.add_argument("--shots", metavar="DIR", help="save the screen at each kind of first paint found, once")
    options = parser.parse_args()

    build = os.path.abspath(options.build)
    livrix = os.path.join(build, "src", "app", "livrix")
    bare = os.path.join(build, "bench", "bench_startup_bare")
    if not os.access(livrix, os.X_OK):
        sys.exit(f"no Livrix program at {livrix}")
    install_missing()
    missing = missing_programs()
    if missing:
        print("not installed, skipped: " + ", ".join(missing) + "   (packages: " +
              " ".join(sorted({PACKAGES[p] for p in missing})) + ")")
    if any(program in missing for program in REQUIRED):
        sys.exit("cannot run without " + ", ".join(p for p in REQUIRED if p in missing))
    peers = [program for program in ("feh", "nsxiv") if program not in missing]
    if options.wm and shutil.which("openbox") is None:
        print("openbox not installed: running without a window manager")
    with_bare = os.access(bare, os.X_OK)
    if not with_bare:
        print(f"no {bare}: start-up skipped (configure the build with -DLIVRIX_BENCH=ON)")

    load_before = load()
    with tempfile.TemporaryDirectory(prefix="livrix-peers-") as place:
        display = Display(place, options.size, options.wm)
        try:
            bench = Bench(display, place, livrix, bare, options.shots and os.path.abspath(options.shots))
            figures = {name: [] for name in peers + ["livrix view", "bare start", "livrix start"]}
            # One untimed round: the file cache holds every program and the picture for all.
            for program in peers:
                bench.peer(program)
            bench.livrix_view()
            if with_bare:
                bench.settle_window("bare", [bare, "stay"], "bare")
                bench.settle_window("livrix", [livrix], "GP2 Livrix")
            for run in range(options.runs):
                for program in peers:
                    figures[program].append(bench.peer(program))
                figures["livrix view"].append(bench.livrix_view())
                if with_bare:
                    figures["bare start"].append(bench.startup("bare", [bare, "stay"]))
                    figures["livrix start"].append(bench.startup("livrix", [livrix]))
                print(f"  run {run + 1} of {options.runs} done", file=sys.stderr, flush=True)
        finally:
            display.close()
    load_after = load()

    side = f"{PICTURE_SIDE} x {PICTURE_SIDE}"
    print(f"Livrix against its peers on Xvfb {options.size}{' with openbox' if options.wm else ''}, "
          f"{options.runs} interleaved runs")
    print(f"  before: {load_before}\n  after:  {load_after}")
    print(f"view of a {side} true-colour BMP, to the first paint of the picture")
    for program in peers:
        summary(f"{program}, from exec", figures[program])
    summary("Livrix, from the click on View Image", figures["livrix view"])
    for program in peers:
        ratio(f"ratio Livrix / {program}", figures["livrix view"], figures[program],
              "(goal: below 1.00)" if program == "feh" else "")
    if with_bare:
        print("start-up, from exec to the first paint of the window")
        summary("bare Qt window (label, button)", figures["bare start"])
        summary("Livrix main window", figures["livrix start"])
        ratio("ratio Livrix / bare", figures["livrix start"], figures["bare start"], "(goal: at most 1.30)")
        ratio("ratio bare / Livrix", figures["bare start"], figures["livrix start"])


if __name__ == "__main__":
    main()
