#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The window on a real X server (Xvfb): the program started on the demo
stack, a device chosen and its report painted, a screenshot of what the
server shows, and every window closed by `kavrolen -exitall`.

    window_under_xvfb.py KAVROLEN PROBE [--keep-screenshot FILE] [--entry N]
                         [--size WxH] [--extended] [--field NAME]

KAVROLEN is the program; PROBE is kavrolen_screenshot, the same window with
a device chosen at once, opened at WxH (650x600, the window's own size, by
default) and with the extended report shown with --extended. Both run at the same time; one -exitall closes both,
each ending a normal run (exit code 1). Exits 77 (skipped) without Xvfb.

    window_under_xvfb.py --startup-time PROBE [--runs N]

measures the time from starting PROBE to the first painted report, N times
(10 by default), and prints each figure and the median.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
DEFAULT_SIZE = (650, 600)


def start_xvfb():
    """An Xvfb of its own on a free display; returns (process, display)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1200x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number.decode().strip()


def environment(display, home):
    env = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KAVROLEN_SIMULATE"):
        env.pop(name, None)
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update({
        "DISPLAY": display,
        "QT_QPA_PLATFORM": "xcb",
        "KAVROLEN_SIMULATE": "demo",
        # Settings and the instance sockets in a folder of this run only.
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_RUNTIME_DIR": runtime,
    })
    return env


def read_lines(process, until, timeout):
    """The probe's lines up to and including the one that starts with `until`."""
    lines = {}
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        key, _, value = line.rstrip("\n").partition(" ")
        lines[key] = value
        if key == until:
            return lines
    raise RuntimeError("the probe did not say %r; it said %r" % (until, lines))


def png_pixels(path):
    """Width, height and the rows of an 8-bit RGB or RGBA PNG (as Qt writes)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise RuntimeError(path + " is not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise RuntimeError("unexpected PNG layout %r" % (header,))
    size = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - size] if x >= size else 0
            up = previous[x]
            corner = previous[x - size] if x >= size else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[x] = (line[x] + guess) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, size, rows


def check_screenshot(path, expected):
    """The picture is the window: its size, and drawn (text on the pane)."""
    width, height, size, rows = png_pixels(path)
    if (width, height) != expected:
        raise RuntimeError("the screenshot is %dx%d, not the window's %dx%d"
                           % ((width, height) + expected))
    colours = set()
    dark = 0
    for row in rows[::4]:
        for x in range(0, len(row), size * 2):
            pixel = row[x:x + 3]
            colours.add(pixel)
            dark += sum(pixel) < 200
    # A blank or black window has a handful of colours; text, icons and
    # the selection have dozens, and the text is dark on light.
    if len(colours) < 30 or dark < 500:
        raise RuntimeError("the screenshot shows no drawn window (%d colours, %d dark samples)"
                           % (len(colours), dark))
    return len(colours)


def window_test(args):
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed (scripts/install-deps installs it)")
        return SKIP
    server, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="kavrolen-xvfb-")
    env = environment(display, home)
    started = []
    try:
        program = subprocess.Popen([args.program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        started.append(program)
        shot = os.path.join(home, "screenshot.png")
        command = [args.probe, "--entry", str(args.entry), "--screenshot", shot, "--stay"]
        if args.extended:
            command.append("--extended")
        if args.field:
            command += ["--field", args.field]
        if args.size != DEFAULT_SIZE:
            # Qt's own option, which the window's command line leaves to Qt.
            command += ["-qwindowgeometry", "%dx%d+0+0" % args.size]
        probe = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        started.append(probe)
        said = read_lines(probe, "screenshot", 60)
        expected = "Device: Demo Keyboard and Mouse (VID=0x4B56 PID=0x0001)"
        if args.field:
            # The cursor on a field's row: the status bar names the field.
            expected = None if args.entry != 1 else said.get("status", "")
            if not expected.startswith(args.field + ": offset "):
                raise RuntimeError("status bar: %r names no field %s" % (expected, args.field))
        if args.entry == 1 and said.get("status") != expected:
            raise RuntimeError("status bar: %r, not %r" % (said.get("status"), expected))
        if said.get("title") != "Kavrolen - Demo USB stack":
            raise RuntimeError("title: %r" % said.get("title"))
        colours = check_screenshot(shot, args.size)
        print("screenshot: %dx%d, %d colours in the samples" % (args.size + (colours,)))

        # Both windows listen for exit requests once they are up.
        sockets = os.path.join(env["XDG_RUNTIME_DIR"], "kavrolen")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.isdir(sockets) and len(
                    [n for n in os.listdir(sockets) if n.endswith(".sock")]) >= 2:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("the two windows did not open their exit-request sockets")
        if program.poll() is not None:
            raise RuntimeError("kavrolen ended early: " + program.stderr.read())

        exitall = subprocess.run([args.program, "-exitall"], env=env, capture_output=True,
                                 text=True, timeout=60)
        if exitall.returncode != 0:
            raise RuntimeError("kavrolen -exitall exited with %d: %s"
                               % (exitall.returncode, exitall.stderr))
        for name, process in (("kavrolen", program), ("the probe", probe)):
            code = process.wait(timeout=15)
            if code != 1:
                raise RuntimeError("%s exited with %d after -exitall, not 1: %s"
                                   % (name, code, process.stderr.read()))
        print("both windows closed by -exitall, each with exit code 1")
        if args.keep_screenshot:
            shutil.copyfile(shot, args.keep_screenshot)
            print("wrote " + args.keep_screenshot)
        return 0
    finally:
        for process in started:
            if process.poll() is None:
                process.kill()
                process.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


def startup_time(args):
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed (scripts/install-deps installs it)")
        return SKIP
    server, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="kavrolen-startup-")
    env = environment(display, home)
    figures = []
    try:
        for _ in range(args.runs):
            begun = time.monotonic_ns()
            probe = subprocess.Popen([args.probe, "--entry", str(args.entry)], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
            said = read_lines(probe, "report-painted", 60)
            figures.append((int(said["report-painted"]) - begun) / 1e6)
            probe.wait(timeout=15)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)
    for ms in figures:
        print("%.1f ms" % ms)
    print("median %.1f ms, fastest %.1f ms, slowest %.1f ms over %d runs"
          % (statistics.median(figures), min(figures), max(figures), len(figures)))
    return 0


def window_size(text):
    width, _, height = text.partition("x")
    return int(width), int(height)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--startup-time", action="store_true")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--entry", type=int, default=1)
    parser.add_argument("--keep-screenshot")
    parser.add_argument("--size", type=window_size, default=DEFAULT_SIZE)
    parser.add_argument("--extended", action="store_true")
    parser.add_argument("--field")
    parser.add_argument("program", nargs="?")
    parser.add_argument("probe", nargs="?")
    args = parser.parse_args()
    if args.startup_time:
        args.probe = args.probe or args.program
        return startup_time(args)
    if not args.program or not args.probe:
        parser.error("give KAVROLEN and PROBE")
    return window_test(args)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as problem:
        print("FAILED: %s" % problem)
        sys.exit(1)
