#!/usr/bin/python3
"""The README's picture: the real program on an X server of its own under
openbox, the demo multiplex playing, four of its television programs started
from the channel tree; the screen is saved scaled to 960 pixels wide.

Usage: screenshot.py BUILD_DIR OUTPUT.png   (inside scripts/test-env.sh; see screenshot.sh)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from driver import click, connect_localhost, geometry, key, near, screenshot, start_window_manager, \
    stop_window_manager, wait, window_by_name, xdo  # noqa: E402

BUILD, OUTPUT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
BIN = os.path.join(BUILD, "bin")
FIRST_ROW, PITCH = 52, 21          # the channel tree's first program row and the row pitch

desktop = start_window_manager("openbox")
work = tempfile.mkdtemp(prefix="quovanel-screenshot-")
for name in ("quovanel", "regsvr32", "quovanel-decoders.ax"):
    shutil.copy(os.path.join(BIN, name), work)
env = dict(os.environ, QUOVANEL_CLASSES=os.path.join(work, "classes"), XDG_CONFIG_HOME=work)
os.makedirs(os.path.join(work, "gtk-3.0"))
with open(os.path.join(work, "gtk-3.0", "settings.ini"), "w") as settings:
    settings.write("[Settings]\ngtk-enable-animations=0\n")
subprocess.run(["./regsvr32", "quovanel-decoders.ax"], cwd=work, env=env, check=True, capture_output=True)
sender = subprocess.Popen([os.path.join(BIN, "quovanel-send"), os.path.join(BUILD, "demo", "demo.ts"),
                           "235.10.10.10", "33033", "127.0.0.1"])
player = subprocess.Popen(["./quovanel"], cwd=work, env=env)
status = 1
try:
    def dialog():
        for window in xdo("search", "--onlyvisible", "--pid", str(player.pid)).split():
            if geometry(window)[2:] == (306, 270):
                return window
    connect_localhost(wait(dialog, 20))
    # The scan has filled the tree when the first program's image shows.
    if not wait(lambda: max(screenshot().getpixel((46, FIRST_ROW))) > 90, 45):
        raise RuntimeError("the channel tree stayed empty")
    def opened(row):
        """A program row has opened when its first child, not the next program, lies below it."""
        return near(screenshot().getpixel((46, row + PITCH)), (0, 0, 30), 12)

    for n, name in enumerate(("Quovanel One", "Quovanel Two", "Quovanel Three", "Quovanel Four")):
        row = FIRST_ROW + PITCH * n
        click(120, row)
        key("Right")
        if not wait(lambda: opened(row), 10):
            raise RuntimeError(name + " does not open")
        click(120, row + PITCH)                 # its "video" item starts the stream
        if not wait(lambda: window_by_name(name), 15):
            raise RuntimeError(name + " did not start")
        click(120, row)
        key("Left")
        wait(lambda: not opened(row), 5)
    click(120, FIRST_ROW + PITCH * 3)           # the tree's selection on the last started
    xdo("mousemove", "1100", "950")
    time.sleep(3)
    # 256 colours are plenty for the test cards and keep the file small.
    subprocess.run(["import", "-window", "root", "-resize", "960x", "-strip", "-dither", "None", "-colors", "256",
                    "PNG8:" + OUTPUT], check=True)
    status = 0
finally:
    player.kill()
    sender.kill()
    stop_window_manager(desktop)
    shutil.rmtree(work, ignore_errors=True)
sys.exit(status)
