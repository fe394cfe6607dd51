#!/usr/bin/python3
"""The real quovanel program, driven only through the X server as a person
drives it (xdotool: mouse and keys), with the sender playing the demo
multiplex, pictures checked on screenshots and sound at a null sink of its own.

Usage: player_e2e.py BIN_DIR DEMO_TS   (inside scripts/test-env.sh)
"""
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageGrab

BIN, DEMO = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
GROUP, PORT = "235.10.10.10", 33033  # the dialog's defaults
failures = []
passed = 0


def check(condition, what):
    global passed
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if condition:
        passed += 1
    else:
        failures.append(what)
    return condition


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def xdo(*args):
    return subprocess.run(("xdotool",) + args, capture_output=True, text=True).stdout.strip()


def screenshot():
    for attempt in range(3):
        try:
            return ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")
        except OSError as error:
            print("screen grab failed:", error, os.environ["DISPLAY"], os.listdir("/tmp/.X11-unix"),
                  subprocess.run(["xdpyinfo"], capture_output=True).returncode, flush=True)
            time.sleep(0.5)
    raise RuntimeError("cannot read the screen")


def near(a, b, tolerance=40):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def wait(condition, seconds, step=0.2):
    end = time.time() + seconds
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def window_by_name(name):
    ids = xdo("search", "--onlyvisible", "--name", "^" + re.escape(name) + "$").split()
    return ids[0] if ids else None


def geometry(window):
    out = xdo("getwindowgeometry", "--shell", window)
    values = dict(line.split("=") for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def key(*names):
    for name in names:
        xdo("key", name)
        time.sleep(0.25)


def click(x, y, button=1, repeat=1):
    xdo("mousemove", str(x), str(y))
    time.sleep(0.1)
    xdo("click", "--repeat", str(repeat), "--delay", "80", str(button))
    time.sleep(0.3)


# --- Sound at the null sink ----------------------------------------------------------

def record(seconds=1.5):
    raw = subprocess.run(["timeout", str(seconds), "parec", "-d", sink + ".monitor", "--format=s16le",
                          "--rate=48000", "--channels=1", "--latency-msec=50"],
                         capture_output=True).stdout
    count = len(raw) // 2
    samples = struct.unpack("<%dh" % count, raw[: count * 2])
    return samples[len(samples) // 4:]  # skip the start of the stream


def tone_power(samples, frequency, rate=48000):
    # Goertzel: the power of one frequency, normalised by the length.
    coefficient = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coefficient * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / max(1, len(samples)) ** 2


def rms(samples):
    return math.sqrt(sum(x * x for x in samples) / max(1, len(samples)))


# --- The demo's facts ----------------------------------------------------------------

def demo_facts():
    colours, frequencies = {}, {}
    programme = None
    for line in open(os.path.splitext(DEMO)[0] + ".txt"):
        m = re.match(r'Programme \d+ "([^"]+)"', line)
        if m:
            programme = m.group(1)
        m = re.search(r"video PID .*colour #([0-9A-Fa-f]{6})", line)
        if m and programme:
            v = int(m.group(1), 16)
            colours[programme] = ((v >> 16) & 255, (v >> 8) & 255, v & 255)
        m = re.search(r'audio PID .*language "(\w+)", (\d+) Hz', line)
        if m and programme:
            frequencies[(programme, m.group(1))] = int(m.group(2))
    return colours, frequencies


work = tempfile.mkdtemp(prefix="quovanel-e2e-")
for name in ("quovanel", "regsvr32", "quovanel-decoders.ax", "quovanel-scan"):
    shutil.copy(os.path.join(BIN, name), work)
env = dict(os.environ, QUOVANEL_CLASSES=os.path.join(work, "classes"), XDG_CONFIG_HOME=work)
# No animations: a tree row that is still sliding open is not where it is drawn.
os.makedirs(os.path.join(work, "gtk-3.0"))
with open(os.path.join(work, "gtk-3.0", "settings.ini"), "w") as settings:
    settings.write("[Settings]\ngtk-enable-animations=0\n")
sink = "quovanel_e2e_%d" % os.getpid()
module = run("pactl", "load-module", "module-null-sink", "sink_name=" + sink).strip()
env["PULSE_SINK"] = sink
run("./regsvr32", "quovanel-decoders.ax", cwd=work, env=env)

colours, frequencies = demo_facts()

sender = subprocess.Popen([os.path.join(BIN, "quovanel-send"), DEMO, GROUP, str(PORT), "127.0.0.1"])
player = subprocess.Popen(["./quovanel"], cwd=work, env=env)
try:
    # --- The dialog: pick "localhost", Connect ------------------------------------
    def dialog():
        for w in xdo("search", "--onlyvisible", "--pid", str(player.pid)).split():
            if geometry(w)[2:] == (306, 270):
                return w
    d = wait(dialog, 20)
    check(d is not None, "the network settings dialog opens at start-up")
    dx, dy, _, _ = geometry(d)
    click(dx + 34 + 119, dy + 50 + 12)          # the adapter list drops down
    key("Down", "Return")                        # "localhost", the only adapter here
    click(dx + 192 + 40, dy + 216 + 12)          # Connect

    # --- The tree: the demo's programs in four groups ------------------------------
    ICON_X = 46                                  # inside the item images of root rows
    def tree_rows():
        image = screenshot()
        rows, y = [], 44
        while y < 400:
            p = image.getpixel((ICON_X, y))
            if not near(p, (0, 0, 30), 12) and max(p) > 90:
                rows.append((y, p))
                y += 12
            y += 1
        return rows or None
    first = wait(tree_rows, 45, 0.5)
    # What the tree must list: the scan dump of the same multiplex, through the
    # same reader and tree planning (the modules the player installed serve it).
    scan = json.loads(run(os.path.join(work, "quovanel-scan"), "--file", DEMO, "--json", cwd=work, env=env))
    tree = scan["tree"]
    programs = [item for item in tree if item["parentItem"] == -1]
    tv = [p for p in programs if p["image"] in (0, 1)]
    rows = first and tree_rows()
    check(rows is not None and len(rows) == len(programs), "the tree lists every program of the demo")
    rows = rows or []
    row_y = [y + 4 for y, _ in rows]
    pitch = (row_y[1] - row_y[0]) if len(row_y) > 1 else 20
    for item, (y, p) in zip(programs, rows):
        green = p[1] > p[0]
        check(green == (item["image"] in (0, 2)),
              "%s shows the %s image" % (item["text"], "free" if item["image"] in (0, 2) else "scrambled"))
    check([p["image"] for p in programs] == sorted(p["image"] for p in programs),
          "free TV, scrambled TV, free radio, scrambled radio, in this order")

    # --- Video: cells 0, 1, 2, 3 and a fifth over the last -------------------------
    _, _, screen_w, screen_h = geometry(xdo("search", "--onlyvisible", "--name", "^Quovanel$").split()[0])
    cell_w = (screen_w - 280) // 2
    caption = 19
    cell_h = 3 * cell_w // 4 + caption
    cells = [(260, 30), (cell_w + 270, 30), (260, cell_h + 40), (cell_w + 270, cell_h + 40)]

    CHILD_ICON_X = ICON_X + 18
    def child_icon(index, child):
        """The pixels of a child row's image, as a tuple of RGB values."""
        y = row_y[index] + pitch * (child + 1)
        return tuple(screenshot().crop((CHILD_ICON_X - 9, y - 5, CHILD_ICON_X + 9, y + 5)).getdata())

    def bright(pixels):
        return max(max(p) for p in pixels)

    def toggle_child(index, child=0):
        """Selects program `index`, expands it, clicks its child (which toggles
        that stream and selects the program again) and collapses it."""
        click(120, row_y[index])
        key("Right")
        shown = wait(lambda: bright(child_icon(index, child)) > 150, 3)
        if not check(bool(shown), "%s opens with its streams" % programs[index]["text"]):
            if os.environ.get("QUOVANEL_E2E_SHOTS"):
                screenshot().save(os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "open-%d.png" % index))
        before = child_icon(index, child)
        click(120, row_y[index] + pitch * (child + 1))
        wait(lambda: child_icon(index, child) != before, 3)
        click(120, row_y[index])
        key("Left")
        time.sleep(0.3)

    def picture_at(x, y, colour):
        image = screenshot()
        return near(image.getpixel((x, y)), colour, 45)

    started = []
    for n, program in enumerate(tv[:5]):
        toggle_child(programs.index(program))
        w = wait(lambda: window_by_name(program["text"]), 15)
        check(w is not None, "%s: its video window opens, titled after the program" % program["text"])
        if not w:
            if os.environ.get("QUOVANEL_E2E_SHOTS"):
                screenshot().save(os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "fail-%d.png" % n))
            continue
        started.append((program, w))
        cx, cy = cells[min(n, 3)]
        g = wait(lambda: geometry(w)[:2] == (cx, cy) and geometry(w), 5)
        check(bool(g), "%s: the window is at cell %d (%d, %d)" % (program["text"], min(n, 3), cx, cy))
        colour = colours.get(program["text"])
        check(colour is not None and wait(lambda: picture_at(cx + cell_w // 2, cy + cell_h // 2 + 20, colour), 10),
              "%s: its picture is on the screen in its cell" % program["text"])

    # --- Closing a window stops its stream; its cell goes to the next -------------
    if len(started) >= 2:
        program, w = started[1]
        cx, cy = cells[1]
        click(cx + 50, cy + 100)             # the window takes the keyboard
        key("alt+F4")
        check(wait(lambda: window_by_name(program["text"]) is None, 10),
              "closing %s's window stops its stream" % program["text"])
        index = programs.index(program)
        image = screenshot()
        check(image.getpixel((200, row_y[index]))[2] > 150, "the program item is selected again")
        click(120, row_y[index])                # the selection opened the program: close it again
        key("Left")
        toggle_child(index)
        w = wait(lambda: window_by_name(program["text"]), 15)
        check(w is not None and wait(lambda: geometry(w)[:2] == cells[1], 5),
              "the next video window takes the freed cell 1")
        started[1] = (program, w)

    # --- Double click maximises, again restores --------------------------------------
    if started:
        program, w = started[0]
        before = geometry(w)
        click(before[0] + 40, before[1] + 60, repeat=2)
        check(wait(lambda: geometry(w)[2] >= screen_w - 10, 5), "a double click maximises the video window")
        click(100, 100, repeat=2)
        check(wait(lambda: geometry(w) == before, 5), "a second double click restores it")

    # --- Two audio streams at the sink; the wheel steps the level -------------------
    audio = [item for item in tree if item["parentItem"] != -1 and item["text"] != "video"][:2]
    for item in audio:
        parent = tree[item["parentItem"]]
        index = programs.index(parent)
        children = [c for c in tree if c["parentItem"] == item["parentItem"]]
        toggle_child(index, children.index(item))
    time.sleep(2)
    samples = record()
    expected = [frequencies.get((tree[a["parentItem"]]["text"], a["text"])) for a in audio]
    background = tone_power(samples, 1337)
    for a, f in zip(audio, expected):
        check(f is not None and tone_power(samples, f) > 1000 * max(background, 1e-9),
              "%s/%s: its %s Hz tone is heard at the sink" % (tree[a["parentItem"]]["text"], a["text"], f))
    full = rms(samples)
    background_x, background_y = 1000, screen_h - 40       # the main window's own surface
    xdo("mousemove", str(background_x), str(background_y))
    time.sleep(0.2)
    xdo("click", "--repeat", "21", "--delay", "30", "5")    # 21 notches down
    time.sleep(1.0)
    stepped = rms(record())
    # From full volume: one notch keeps 65535 (stored 64300), twenty more give 40300.
    check(full > 0 and abs(stepped / full - 40300 / 65535) < 0.06,
          "21 notches down scale the level to 40300/65535 (measured %.3f)" % (stepped / full if full else 0))
    xdo("click", "--repeat", "60", "--delay", "20", "5")
    time.sleep(1.0)
    check(rms(record()) < full * 0.01, "turning further down gives silence")
    xdo("click", "--repeat", "60", "--delay", "20", "4")
    time.sleep(1.0)
    check(full > 0 and abs(rms(record()) / full - 1) < 0.06, "turning back up gives the full level")

    # --- Another video decoder for the next start ------------------------------------
    def loaded(library):
        return library in open("/proc/%d/maps" % player.pid).read()
    click(background_x, background_y, button=3)
    time.sleep(0.5)
    key("Down", "Down", "Down", "Right", "Down", "Down", "Return")  # Video Decoder > InterVideo
    time.sleep(0.5)
    had_libmpeg2 = loaded("libmpeg2")
    if started:
        program, w = started[-1]
        index = programs.index(program)
        toggle_child(index)              # stop it
        wait(lambda: window_by_name(program["text"]) is None, 10)
        toggle_child(index)              # start it again, with the new decoder
        check(wait(lambda: window_by_name(program["text"]), 15) is not None and not had_libmpeg2
              and wait(lambda: loaded("libmpeg2"), 5),
              "after choosing InterVideo the next video start decodes with libmpeg2")

    # --- Escape ends the program; the settings hold what was connected -----------------
    click(background_x, background_y)
    key("Escape")
    check(wait(lambda: player.poll() is not None, 15) and player.returncode == 0, "Escape ends the program with 0")
    data = open(os.path.join(work, "quol.ini"), "rb").read()
    check(data == bytes.fromhex("EB0A0A0A7F000001" "09810000"), "quol.ini holds the connected settings")
finally:
    if player.poll() is None:
        player.kill()
    sender.kill()
    subprocess.run(["pactl", "unload-module", module])
    shutil.rmtree(work, ignore_errors=True)

print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
