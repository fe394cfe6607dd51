"""Driving the real program through the X server as a person does (xdotool:
mouse and keys) and looking at the screen: shared by the end-to-end test and
the README's screenshot script."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageGrab

failures = []
passed = 0


def check(condition, what):
    """Prints and counts one check; the condition is returned."""
    global passed
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if condition:
        passed += 1
    else:
        failures.append(what)
    return condition


def finish():
    """Ends the run with the count of the checks, failing when one failed."""
    print("%d passed, %d failed" % (passed, len(failures)))
    sys.exit(1 if failures else 0)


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


def client_rect(window):
    """The window's client area on the screen, inside any frame (x, y, width, height)."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)", info, re.M))
    return tuple(int(values.get(name, 0)) for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                         "Height"))


def client_origin(window):
    """Where the window's client area begins on the screen, inside any frame."""
    return client_rect(window)[:2]


def tesseract(image, box, scale, ink, output=()):
    """What tesseract reads inside box (left, top, right, bottom) of a
    screenshot, enlarged `scale` times, the pixels for which ink(grey) holds
    made black on white."""
    part = image.crop(box).convert("L")
    part = part.resize((part.width * scale, part.height * scale), Image.BICUBIC).point(
        lambda v: 0 if ink(v) else 255)
    with tempfile.NamedTemporaryFile(suffix=".png") as picture:
        part.save(picture.name)
        return subprocess.run(["tesseract", picture.name, "-", "--psm", "6", *output], capture_output=True,
                              text=True).stdout


def read_text(image, box, threshold=140):
    """The light text (grey levels above threshold) on a dark ground inside box
    of a screenshot."""
    return tesseract(image, box, 4, lambda v: v > threshold)


def text_lines(image, box):
    """The lines of text inside box of a screenshot, dark on a light ground or
    light on a dark one (a highlighted menu item): (text, (left, top, right,
    bottom)) on the screen, top to bottom."""
    scale, found = 3, []
    for ink in (lambda v: v < 100, lambda v: v > 200):
        lines = {}
        for row in tesseract(image, box, scale, ink, ("tsv",)).splitlines()[1:]:
            fields = row.split("\t")
            if len(fields) < 12 or not fields[11].strip():
                continue
            left, top, width, height = (int(v) // scale for v in fields[6:10])
            words, (l, t, r, b) = lines.get(tuple(fields[2:5]), ([], (left, top, left + width, top + height)))
            lines[tuple(fields[2:5])] = (words + [fields[11]], (min(l, left), min(t, top), max(r, left + width),
                                                                max(b, top + height)))
        found += [(" ".join(words), (box[0] + l, box[1] + t, box[0] + r, box[1] + b))
                  for words, (l, t, r, b) in lines.values()]
    return sorted(found, key=lambda line: line[1][1])


def squeezed(text):
    return re.sub(r"\s+", "", text).lower()


def popup_windows():
    """The program's mapped pop-up windows (menus, a combo box's list):
    override-redirect children of the root window of its class (a window
    manager keeps some of its own, and shows others for a moment)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    popups = []
    for window in re.findall(r'^\s+(0x[0-9a-f]+) .*\("quovanel" ', tree, re.M):
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        if "Override Redirect State: yes" in info and "IsViewable" in info and geometry(window)[2] > 20:
            popups.append(window)
    return popups


def click_item(popup, text):
    """Clicks the item of a pop-up window that shows text; False when no line
    of it does."""
    x, y, w, h = geometry(popup)

    def item():
        return next((bounds for line, bounds in text_lines(screenshot(), (x, y, x + w, y + h))
                     if squeezed(text) in squeezed(line)), None)

    bounds = wait(item, 6, step=0.3)      # a compositing manager may paint it late
    if bounds:
        click((bounds[0] + bounds[2]) // 2, (bounds[1] + bounds[3]) // 2)
    return bool(bounds)


def open_items(open_popup, *path):
    """Opens a pop-up menu or list with open_popup() and clicks the items of
    path in turn by the text they show, as a person reads them: an item with a
    submenu opens it. The pop-ups opened, oldest first, or None when one does
    not open or an item is not found."""
    known = set(popup_windows())
    open_popup()
    opened = []
    for text in path:
        popup = wait(lambda: [w for w in popup_windows() if w not in known], 5)
        if not popup or not click_item(popup[-1], text):
            return None
        known.add(popup[-1])
        opened.append(popup[-1])
    return opened


def choose(open_popup, *path):
    """Picks the items of path as open_items does; True when every item was
    found and the pop-ups closed."""
    before = set(popup_windows())
    return open_items(open_popup, *path) is not None and bool(wait(lambda: set(popup_windows()) <= before, 3))


ICON_X = 46  # inside the item images of the channel tree's root rows


def tree_rows():
    """The channel tree's root rows as the screen shows them: (y, colour of the
    item image) from the top, or None while there is none."""
    image = screenshot()
    rows, y = [], 44
    while y < 400:
        p = image.getpixel((ICON_X, y))
        if not near(p, (0, 0, 30), 12) and max(p) > 90:
            rows.append((y, p))
            y += 12
        y += 1
    return rows or None


def demo_facts(demo):
    """The demo multiplex's picture colours by programme name, its tones by
    (programme, language) and the names of its interlaced programmes, from the
    description the build writes beside it."""
    colours, frequencies, interlaced = {}, {}, set()
    programme = None
    for line in open(os.path.splitext(demo)[0] + ".txt"):
        m = re.match(r'Programme \d+ "([^"]+)"', line)
        if m:
            programme = m.group(1)
        m = re.search(r"video PID .*colour #([0-9A-Fa-f]{6})", line)
        if m and programme:
            v = int(m.group(1), 16)
            colours[programme] = ((v >> 16) & 255, (v >> 8) & 255, v & 255)
            if "interlaced" in line:
                interlaced.add(programme)
        m = re.search(r'audio PID .*language "(\w+)", (\d+) Hz', line)
        if m and programme:
            frequencies[(programme, m.group(1))] = int(m.group(2))
    return colours, frequencies, interlaced


def prepare_program(bin_dir, tools=()):
    """A folder of the program's own with its decoder module registered, a
    null sink for its sound and the environment to run it in: (folder,
    environment, the sink's module number)."""
    work = tempfile.mkdtemp(prefix="quovanel-e2e-")
    for name in ("quovanel", "regsvr32", "quovanel-decoders.ax") + tuple(tools):
        shutil.copy(os.path.join(bin_dir, name), work)
    env = dict(os.environ, QUOVANEL_CLASSES=os.path.join(work, "classes"), XDG_CONFIG_HOME=work,
               XDG_STATE_HOME=os.path.join(work, "state"))
    # No animations: a tree row that is still sliding open is not where it is drawn.
    os.makedirs(os.path.join(work, "gtk-3.0"))
    with open(os.path.join(work, "gtk-3.0", "settings.ini"), "w") as settings:
        settings.write("[Settings]\ngtk-enable-animations=0\n")
    sink = "quovanel_e2e_%d" % os.getpid()
    module = run("pactl", "load-module", "module-null-sink", "sink_name=" + sink).strip()
    env["PULSE_SINK"] = sink
    run("./regsvr32", "quovanel-decoders.ax", cwd=work, env=env)
    return work, env, module


def geometry(window):
    """The window's rectangle with the frame a window manager draws around it
    (x, y, width, height), as the program places it."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)", info, re.M))
    if len(values) < 4:
        return 0, 0, 0, 0
    frame = re.findall(r"\d+", subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"],
                                             capture_output=True, text=True).stdout.partition("=")[2])
    left, right, top, bottom = [int(v) for v in frame] if len(frame) == 4 else (0, 0, 0, 0)
    return (int(values["Absolute upper-left X"]) - left, int(values["Absolute upper-left Y"]) - top,
            int(values["Width"]) + left + right, int(values["Height"]) + top + bottom)


def key(*names):
    """Keys typed in turn; the X server hands them over in this order, so a
    caller waits only for what the last one does."""
    for name in names:
        xdo("key", name)


def pointer_at(x, y):
    location = dict(re.findall(r"(\w+):(-?\d+)", xdo("getmouselocation")))
    return (int(location.get("x", -1)), int(location.get("y", -1))) == (x, y)


def move_pointer(x, y):
    xdo("mousemove", str(x), str(y))
    wait(lambda: pointer_at(x, y), 2, step=0.05)


def click(x, y, button=1, repeat=1):
    move_pointer(x, y)
    xdo("click", "--repeat", str(repeat), "--delay", "80", str(button))


def connect_localhost(dialog, port=None):
    """In the network settings dialog: "localhost" from the adapter list (and
    the port, when given), then Connect."""
    dx, dy, _, _ = geometry(dialog)
    choose(lambda: click(dx + 34 + 119, dy + 50 + 12), "localhost")  # the adapter list's item
    if port is not None:
        click(dx + 34 + 30, dy + 170 + 10)      # the port field
        key("ctrl+a")
        xdo("type", str(port))
    click(dx + 192 + 40, dy + 216 + 12)          # Connect


def display_free(number):
    """No X server serves the display: no lock file, or one left by a server
    that has ended (the X server takes such a display over), and no socket
    of another's."""
    try:
        with open("/tmp/.X%d-lock" % number) as lock:
            os.kill(int(lock.read().strip() or 0), 0)
        return False
    except (FileNotFoundError, ValueError, ProcessLookupError):
        return not os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number)
    except PermissionError:
        return False


def start_window_manager(name, screen="1280x1024"):
    """An X server of the test's own (a display whose lock is free) of the
    screen size given, with the window manager running on it (none for None);
    DISPLAY names it from here on."""
    for number in range(400, 500):
        if not display_free(number):
            continue
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", screen + "x24", "-nolisten", "tcp"],
                                  stderr=subprocess.DEVNULL)
        if not wait(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number) or server.poll() is not None, 10) \
                or server.poll() is not None:
            continue
        os.environ["DISPLAY"] = ":%d" % number
        wait(lambda: subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0, 10)
        if name is None:
            return server, None
        command = {"openbox": ["openbox", "--sm-disable"],
                   # mutter wants a session bus of its own and is told it is an X11 manager.
                   "mutter": ["dbus-run-session", "--", "mutter", "--x11", "--replace"]}.get(name, [name])
        manager = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        wait(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                   capture_output=True, text=True).stdout, 10)
        return server, manager
    raise RuntimeError("no X server could be started for " + name)


def stop_window_manager(desktop):
    """Ends what start_window_manager started: the manager with every process
    of its session (mutter's bus), then the X server."""
    server, manager = desktop
    if manager:
        try:
            os.killpg(manager.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        manager.wait()
    server.terminate()                      # the server removes its lock and socket
    try:
        server.wait(5)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
