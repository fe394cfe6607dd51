"""Driving the real program through the X server as a person does (xdotool:
mouse and keys) and looking at the screen: shared by the end-to-end test and
the README's screenshot script."""
import os
import re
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


def client_origin(window):
    """Where the window's client area begins on the screen, inside any frame."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y):\s*(-?\d+)", info, re.M))
    return int(values.get("Absolute upper-left X", 0)), int(values.get("Absolute upper-left Y", 0))


def read_text(image, box):
    """The light text on a dark ground inside box (left, top, right, bottom) of
    a screenshot, as tesseract reads it: enlarged four times, then the text
    black on white."""
    part = image.crop(box).convert("L")
    part = part.resize((part.width * 4, part.height * 4), Image.BICUBIC).point(lambda v: 0 if v > 140 else 255)
    with tempfile.NamedTemporaryFile(suffix=".png") as picture:
        part.save(picture.name)
        return subprocess.run(["tesseract", picture.name, "-", "--psm", "6"], capture_output=True,
                              text=True).stdout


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
    for name in names:
        xdo("key", name)
        time.sleep(0.25)


def click(x, y, button=1, repeat=1):
    xdo("mousemove", str(x), str(y))
    time.sleep(0.1)
    xdo("click", "--repeat", str(repeat), "--delay", "80", str(button))
    time.sleep(0.3)


def connect_localhost(dialog):
    """In the network settings dialog: "localhost" from the adapter list, then Connect."""
    dx, dy, _, _ = geometry(dialog)
    click(dx + 34 + 119, dy + 50 + 12)          # the adapter list drops down
    key("Down", "Return")                        # "localhost", the only adapter here
    click(dx + 192 + 40, dy + 216 + 12)          # Connect


def start_window_manager(name):
    """An X server of the test's own (a display whose lock is free) with the
    window manager running on it; DISPLAY names it from here on."""
    for number in range(400, 500):
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                  stderr=subprocess.DEVNULL)
        if not wait(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number) or server.poll() is not None, 10) \
                or server.poll() is not None:
            continue
        os.environ["DISPLAY"] = ":%d" % number
        wait(lambda: subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0, 10)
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
    try:
        os.killpg(manager.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    manager.wait()
    server.kill()
    server.wait()
