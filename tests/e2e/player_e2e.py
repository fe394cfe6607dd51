#!/usr/bin/python3
"""The real quovanel program, driven only through the X server as a person
drives it (xdotool: mouse and keys), with the sender playing the demo
multiplex, pictures checked on screenshots and sound at a null sink of its own.

Usage: player_e2e.py BIN_DIR DEMO_TS [--wm openbox|metacity|mutter] [--screen WIDTHxHEIGHT]
(inside scripts/test-env.sh)

With --wm or --screen the program runs on an X server of the test's own (of
that size, 1280x1024 unless told) under that window manager, or none; without
either, on the test environment's display with none.
"""
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time

from PIL import ImageChops

from driver import ICON_X, check, choose, client_origin, client_rect, click, connect_localhost, demo_facts, finish, \
    geometry, key, move_pointer, near, open_items, popup_windows, prepare_program, read_text, run, screenshot, \
    squeezed, start_window_manager, stop_window_manager, tree_rows, wait, window_by_name, xdo

BIN, DEMO = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
OPTIONS = dict(zip(sys.argv[3::2], sys.argv[4::2]))
WM, SCREEN = OPTIONS.get("--wm"), OPTIONS.get("--screen")
GROUP, PORT = "235.10.10.10", 33033  # the dialog's defaults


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


def heard(frequencies, seconds=8):
    """A recording in which every tone of frequencies stands out, once the
    sounds have started (None when they do not within the time)."""
    def every_tone():
        samples = record()
        background = max(tone_power(samples, 1337), 1e-9)
        return samples if all(f and tone_power(samples, f) > 1000 * background for f in frequencies) else None
    return wait(every_tone, seconds, step=0)


def steady_level(seconds=6):
    """The sink's level once two recordings in a row agree within 3 %: the
    sounds have started and run at their full level."""
    levels = [rms(record())]

    def steady():
        levels.append(rms(record()))
        return abs(levels[-1] - levels[-2]) <= 0.03 * max(levels[-1], 1)
    wait(steady, seconds, step=0)
    return levels[-1]


def level_near(full, share, tolerance=0.06, seconds=4):
    """The sink's level once it is within tolerance * full of full * share
    (or the last level measured when it does not get there)."""
    levels = []

    def settled():
        levels.append(rms(record()))
        return abs(levels[-1] - full * share) < tolerance * full
    wait(settled, seconds, step=0)
    return levels[-1]


# --- Interlaced pictures -------------------------------------------------------------

def mark_rows(image, box):
    """The rows of the demo's sliding mark (the white box in the top band of the
    picture) inside box: per row its left edge and the width of the grey between
    the programme's colour and white just left of it."""
    x0, y0, x1, y1 = box
    grey_image = image.convert("L")
    pixels = grey_image.load()
    width = x1 - x0
    rows = []
    for y in range(y0, y0 + (y1 - y0) // 4):
        whites = [x for x in range(x0 + width // 20, x1 - width // 20) if pixels[x, y] > 235]
        if len(whites) < width // 40:
            continue
        left, grey = whites[0], 0
        while left - grey - 1 > x0 and 140 < pixels[left - grey - 1, y] <= 235:
            grey += 1
        rows.append((left, grey, len(whites)))
    widest = max((r[2] for r in rows), default=0)
    return [r for r in rows if r[2] >= 0.8 * widest]


def combing(image, box):
    """How woven fields show at the mark's moving edge: the teeth (how far the
    edge jumps from one row to the next) and the ghost (the widest grey beside
    it, where downscaling averages the teeth); None without the mark."""
    rows = mark_rows(image, box)
    if len(rows) < 4:
        return None
    return max(abs(a[0] - b[0]) for a, b in zip(rows, rows[1:])), max(r[1] for r in rows), rows[0][0]


MOST_TEETH, MOST_GHOST = 3, 5   # pixels; woven fields of the demo give 14 and more


# --- The desktop: a window manager, stacking, modality, the mixer ---------------------

DIALOG_FILL = (48, 96, 160)          # the network settings dialog's background
DIALOG_SIZE = (306, 270)


def player_windows():
    return xdo("search", "--onlyvisible", "--pid", str(player.pid)).split()


def settings_dialog():
    for w in player_windows():
        if geometry(w)[2:] == DIALOG_SIZE:
            return w


def focused(window):
    return xdo("getwindowfocus") == window


def click_for_keys(window, x, y):
    """A click that gives window the keyboard: the keys typed next go to it."""
    click(x, y)
    wait(lambda: focused(window), 3, step=0.05)


def viewable(window):
    return "IsViewable" in subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout


def pictures_shown(playing):
    """Every playing window's picture colour is on the screen in its cell."""
    image = screenshot()
    return all(near(image.getpixel((x + w // 2, y + h // 2 + 20)), colour, 45) for (x, y, w, h), colour in playing)


def dialog_shown(window):
    x, y, _, _ = geometry(window)
    return near(screenshot().getpixel((x + 160, y + 150)), DIALOG_FILL, 20)


def choose_from_menu(background, *path):
    """The pop-up menu opened with a right click on the main window's
    background, its items picked by their text."""
    return choose(lambda: click(*background, button=3), *path)


def message_box_shown(window):
    """The message box's light face is on the screen across its middle row (not
    a picture or the dialog over it)."""
    x, y, w, h = geometry(window)
    image = screenshot()
    row = [image.getpixel((x + i, y + h // 2)) for i in range(w)]
    return sum(min(p) > 200 for p in row) > 0.6 * len(row)


def adapter_list_dropped(dialog):
    """The adapter list's drop-down is on the screen below the closed list, where
    the dialog shows its fill otherwise."""
    x, y, _, _ = geometry(dialog)
    pixel = screenshot().getpixel((x + 34 + 60, y + 50 + 26 + 10))
    return not near(pixel, DIALOG_FILL, 30) and max(pixel) > 200


def check_choose_the_adapter(dialog):
    """Connect with no adapter chosen: "Choose the adapter!" opens above the
    dialog and stays above it when the dialog beside it is clicked; after
    Return the adapter list drops down above the dialog."""
    tag = " (%s)" % (WM or "no window manager")
    dx, dy, _, _ = geometry(dialog)
    click(dx + 192 + 40, dy + 216 + 12)                # Connect
    box = wait(lambda: window_by_name("Attention!"), 5)
    if not check(box is not None and wait(lambda: message_box_shown(box), 3),
                 "Connect without an adapter shows \"Choose the adapter!\" above the dialog" + tag):
        return
    click(dx + 20, dy + 240)                           # the dialog's background, beside the box
    time.sleep(0.5)
    check(message_box_shown(box), "a click on the dialog leaves the message box above it" + tag)
    key("Return")
    check(wait(lambda: window_by_name("Attention!") is None, 3), "Return closes the message box" + tag)
    check(wait(lambda: adapter_list_dropped(dialog), 3), "the adapter list drops down above the dialog" + tag)
    key("Escape")                                      # the list closes; Connect goes on as usual
    wait(lambda: not adapter_list_dropped(dialog), 3)



def check_stacking_and_modality(playing, background, tree_row):
    """Topmost video windows above the main window whatever is clicked; the
    network settings dialog and the About box above them with the keyboard,
    the main window taking no input meanwhile; Escape closes only a submenu."""
    tag = " (%s)" % (WM or "no window manager")
    click(120, 600)
    click(120, tree_row)
    check(wait(lambda: pictures_shown(playing), 3), "after clicks on the channel tree the videos stay above" + tag)

    choose_from_menu(background, "Network Settings...")
    dialog = wait(settings_dialog, 5)
    if not check(dialog is not None and wait(lambda: dialog_shown(dialog), 3),
                 "Network Settings... opens the dialog above the videos" + tag):
        return
    check(wait(lambda: focused(dialog), 3), "the dialog has the keyboard" + tag)
    tree, windows = screenshot().crop((16, 42, 240, 400)), set(player_windows())
    click(120, tree_row + 21)                          # a program's row
    click(120, tree_row)
    # Nothing may change: watched for a second, the tree and the windows stay as they were.
    changed = wait(lambda: screenshot().crop((16, 42, 240, 400)) != tree or set(player_windows()) != windows, 1)
    check(not changed, "the channel tree takes no clicks while the dialog is open" + tag)
    check(wait(lambda: focused(dialog), 3), "a click on the main window gives the dialog the keyboard" + tag)
    (x, y, w, h), _ = playing[0]
    click(x + 20, y + 60)                              # a video window, outside the dialog
    check(wait(lambda: dialog_shown(dialog), 3), "a click on a video leaves the dialog above it" + tag)
    dx, dy, _, _ = geometry(dialog)                    # drag the dialog by its background
    xdo("mousemove", str(dx + 160), str(dy + 150))
    xdo("mousedown", "1")
    for step in range(1, 11):
        xdo("mousemove", str(dx + 160 + 6 * step), str(dy + 150 + 3 * step))
        time.sleep(0.05)
    xdo("mouseup", "1")
    check(wait(lambda: geometry(dialog)[:2] == (dx + 60, dy + 30), 3),
          "dragging the dialog's background moves it" + tag)
    dx, dy, _, _ = geometry(dialog)
    click(dx + 36 + 40, dy + 216 + 12)                 # Cancel
    check(wait(lambda: settings_dialog() is None, 3) and wait(lambda: pictures_shown(playing), 3),
          "Cancel closes the dialog" + tag)

    choose_from_menu(background, "About")
    about = wait(lambda: window_by_name("About"), 5)
    check(about is not None and wait(lambda: focused(about), 3), "the About box opens with the keyboard" + tag)
    if about:
        check(wait(lambda: message_box_shown(about), 3), "the About box opens above the videos" + tag)
        key("Return")
        check(wait(lambda: window_by_name("About") is None, 3), "Return closes the About box" + tag)

    # A submenu, then two Escapes.
    others = set(popup_windows())                      # a window manager's own, if any

    def menus():
        return len(set(popup_windows()) - others)
    submenu = open_items(lambda: click(*background, button=3), "Audio Decoder") and wait(lambda: menus() == 2, 3)
    key("Escape")
    one_left = submenu and wait(lambda: menus() == 1, 3)
    key("Escape")
    closed = one_left and wait(lambda: menus() == 0, 3)
    check(bool(closed) and player.poll() is None,
          "Escape closes the submenu, a second the menu, and the program runs on" + tag)


def mixer_volumes():
    """The volumes (front-left, front-right; 65536 is 100 %) of the program's
    sounds as the desktop's mixer shows them, by sink input."""
    volumes = {}
    for entry in json.loads(run("pactl", "-f", "json", "list", "sink-inputs")):
        if entry["properties"].get("application.process.id") == str(player.pid):
            volume = entry["volume"]
            volumes[entry["index"]] = (volume["front-left"]["value"], volume["front-right"]["value"])
    return volumes


def mixer_names():
    """The names (media.name) of the program's sounds as the desktop's mixer shows them."""
    return [entry["properties"].get("media.name") for entry in json.loads(run("pactl", "-f", "json", "list", "sink-inputs"))
            if entry["properties"].get("application.process.id") == str(player.pid)]


def mixer_shows(level):
    """The mixer shows every sound at the linear level (the server's volume is
    65536 times its cube root)."""
    expected = round(65536 * level ** (1 / 3))
    return wait(lambda: mixer_volumes() and all(abs(v - expected) <= 3 for pair in mixer_volumes().values()
                                                for v in pair), 3)


def check_mixer_follows(level, what):
    check(mixer_shows(level), "the mixer shows the program's sounds at %s" % what)


def check_mixer_changes_every_sound(full, background):
    """A volume set in the mixer for one sound is the program's for all; the
    wheel then steps from the program's own value, as before."""
    first = sorted(mixer_volumes())[0]
    run("pactl", "set-sink-input-volume", str(first), "52016")     # half the amplitude
    check(mixer_shows(0.5), "a volume set in the mixer for one sound applies to every sound")
    check(full > 0 and bool(wait(lambda: abs(rms(record()) / full - 0.5) < 0.06, 3)),
          "the mixer's half volume halves the level")
    move_pointer(*background)
    xdo("click", "4")
    check(mixer_shows(1.0), "one notch up from the program's stored level gives full volume again")


def main_window_frame():
    """What the main window paints where no video window lies: the title, and
    the tree panel's frame below its rows."""
    image = screenshot()
    return [image.crop((0, 0, 256, 24)), image.crop((0, 400, 256, image.height))]


def same_pixels(parts, others):
    """The parts of two screenshots agree but for the rounding of a frame
    painted again."""
    return all(max(high for _, high in ImageChops.difference(a, b).getextrema()) <= 8
               for a, b in zip(parts, others))


def scan_text(main, top, lines):
    """What the scan tells on the main window, `lines` lines from `top` pixels
    below its centre, as tesseract reads it."""
    x, y, w, h = geometry(main)
    return read_text(screenshot(), (x + w // 2 - 8, y + h // 2 + top, x + w - 16, y + h // 2 + top + 20 * lines))


def check_scan_that_finds_nothing(dialog):
    """Connect to a port where nothing comes: while the scan waits for the PAT
    the screen goes on (the dialog goes at once, another program's window
    leaves no pixels, the seconds left are counted down) and takes no input
    (Escape does not end the program); "Cannot get PAT table" takes the
    keyboard, and the main window then tells that no datagram came."""
    tag = " (%s)" % (WM or "no window manager")
    main = window_by_name("Quovanel")
    mx, my, mw, mh = geometry(main)
    connect_localhost(dialog, PORT + 1)
    check(wait(lambda: not dialog_shown(dialog), 2), "the dialog goes from the screen at once" + tag)

    read = []

    def seconds_left():
        read.append(scan_text(main, 18, 1))
        found = re.search(r"pat:(\d+)sleft", squeezed(read[-1]))
        return found and int(found.group(1))
    first = wait(seconds_left, 20, step=0.5)          # after the carried modules are installed

    def counted_down():
        left = seconds_left()
        return left is not None and first and left < first and left
    later = wait(counted_down, 5, step=0.5)
    check(bool(first) and bool(later), "the main window counts the PAT's seconds down (%s, then %s; read %r)"
          % (first, later, read[-1] if read else "") + tag)
    cover = subprocess.Popen(["xmessage", "-geometry", "320x120+%d+%d" % (mx + mw // 2 - 160, my + mh // 2 + 80),
                              "-bg", "white", "covering the player"])
    shown = wait(lambda: window_by_name("xmessage"), 5)
    time.sleep(0.5)
    cover.kill()
    cover.wait()
    spot = (mx + mw // 2, my + mh // 2 + 140)
    check(bool(shown) and wait(lambda: near(screenshot().getpixel(spot), (0, 0, 0), 10), 2),
          "another program's window leaves no pixels on the main window" + tag)
    key("Escape")                                      # the main window has the keyboard
    box = wait(lambda: window_by_name("Attention!"), 25)
    check(box is not None and wait(lambda: focused(box), 3), '"Cannot get PAT table" takes the keyboard' + tag)
    key("Return")
    check(wait(lambda: window_by_name("Attention!") is None, 3) and player.poll() is None,
          "Return closes it, and the Escape pressed during the scan was not taken" + tag)
    told = []

    def diagnosis():
        told.append(scan_text(main, 18, 3))
        return "nodatagramcame" in squeezed(told[-1]) and "rp_filter" in told[-1]
    check(wait(diagnosis, 5, step=0.5),
          "the main window tells that no datagram came and what to check (read: %r)" % told[-1] + tag)


def check_minimise_and_restore(playing, screen_w):
    """Under a window manager the minimise button iconifies the main window
    and leaves the video windows on the desktop ("Video Desctop " marked);
    activating the main window again restores it."""
    main = window_by_name("Quovanel")
    painted = main_window_frame()
    click(screen_w - 65 + 11, 3 + 10)
    check(wait(lambda: "Iconic" in run("xprop", "-id", main, "WM_STATE"), 3) and pictures_shown(playing),
          "the minimise button iconifies the main window, the videos stay on the desktop")
    xdo("windowactivate", main)
    check(wait(lambda: viewable(main) and "Normal" in run("xprop", "-id", main, "WM_STATE"), 5) and
          wait(lambda: pictures_shown(playing), 3), "activating the main window restores it under the videos")
    check(wait(lambda: same_pixels(main_window_frame(), painted), 3), "the restored main window is painted again")


def playing_pictures(started):
    """The uncovered video windows (the newest in each cell) and their colours."""
    shown = {}
    for program, w in started:
        if window_by_name(program["text"]) and program["text"] in colours:
            shown[geometry(w)] = colours[program["text"]]
    return list(shown.items())


desktop = start_window_manager(WM, SCREEN or "1280x1024") if WM or SCREEN else None
work, env, module = prepare_program(BIN, ("quovanel-scan",))
sink = env["PULSE_SINK"]

colours, frequencies, interlaced_names = demo_facts(DEMO)

sender = subprocess.Popen([os.path.join(BIN, "quovanel-send"), DEMO, GROUP, str(PORT), "127.0.0.1"])
player = subprocess.Popen(["./quovanel"], cwd=work, env=env)
try:
    # --- The dialog: pick "localhost", Connect ------------------------------------
    d = wait(settings_dialog, 20)
    check(d is not None, "the network settings dialog opens at start-up")
    check_choose_the_adapter(d)
    check_scan_that_finds_nothing(d)
    choose_from_menu((1000, geometry(window_by_name("Quovanel"))[3] - 40), "Network Settings...")
    d = wait(settings_dialog, 15)
    if not check(d is not None, "Network Settings... opens the dialog again"):
        raise SystemExit(1)
    connect_localhost(d, PORT)

    # --- The tree: the demo's programs in four groups ------------------------------
    first = wait(tree_rows, 45, 0.5)
    # What the tree must list: the scan dump of the same multiplex, through the
    # same reader and tree planning (the modules the player installed serve it).
    scan = json.loads(run(os.path.join(work, "quovanel-scan"), "--file", DEMO, "--json", cwd=work, env=env))
    tree = scan["tree"]
    programs = [item for item in tree if item["parentItem"] == -1]
    tv = [p for p in programs if p["image"] in (0, 1)]

    def every_row():
        """The tree's rows once all are drawn: a compositing window manager
        may show it half drawn for a moment."""
        shown = tree_rows()
        return shown if shown and len(shown) == len(programs) else None

    rows = first and (wait(every_row, 10, 0.5) or tree_rows())
    if not check(rows is not None and len(rows) == len(programs), "the tree lists every program of the demo") \
            and os.environ.get("QUOVANEL_E2E_SHOTS"):
        screenshot().save(os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "tree-%s.png" % (WM or "bare")))
        # The main window's own pixels beside the screen's: a compositor's stale
        # picture or a window that did not paint.
        subprocess.run(["import", "-window", window_by_name("Quovanel"),
                        os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "tree-window-%s.png" % (WM or "bare"))])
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
    # The main window covers the work area.
    main_window = xdo("search", "--onlyvisible", "--name", "^Quovanel$").split()[0]
    _, work_top, screen_w, screen_h = geometry(main_window)

    def grid(side):
        """The cells of a grid of side x side, 10 px apart from (260, 30): the widest
        4:3 pictures under a 19 px caption that fit 10 px short of the right edge and
        above the work area's bottom. Their size and their (x, y) row by row."""
        caption, gap = 19, 10
        by_width = (screen_w - 270 - (side - 1) * gap) // side
        picture = (work_top + screen_h - 30 - (side - 1) * gap) // side - caption
        width = min(by_width, (4 * picture + 3) // 3)
        height = 3 * width // 4 + caption
        return width, height, [(260 + c * (width + gap), 30 + r * (height + gap))
                               for r in range(side) for c in range(side)]

    cell_w, cell_h, cells = grid(2)
    check(cells[3][1] + cell_h <= work_top + screen_h and cells[3][0] + cell_w <= screen_w,
          "the four cells lie inside the work area (%d x %d cells on %d x %d)" % (cell_w, cell_h, screen_w, screen_h))

    CHILD_ICON_X = ICON_X + 18
    def child_icon(index, child):
        """The pixels of a child row's image, as a tuple of RGB values."""
        y = row_y[index] + pitch * (child + 1)
        return tuple(screenshot().crop((CHILD_ICON_X - 9, y - 5, CHILD_ICON_X + 9, y + 5)).getdata())

    def bright(pixels):
        return max(max(p) for p in pixels)

    def selected(index):
        return screenshot().getpixel((200, row_y[index]))[2] > 150

    def opened(index):
        """A program row shows its children: below it an indented image, not the next program's."""
        y = row_y[index] + pitch
        return bright(child_icon(index, 0)) > 150 and near(screenshot().getpixel((ICON_X, y)), (0, 0, 30), 12)

    def toggle_child(index, child=0):
        """Selects program `index`, expands it, clicks its child (which toggles
        that stream and selects the program again) and collapses it."""
        click_for_keys(main_window, 120, row_y[index])
        key("Right")
        shown = wait(lambda: bright(child_icon(index, child)) > 150, 3)
        if not check(bool(shown), "%s opens with its streams" % programs[index]["text"]):
            if os.environ.get("QUOVANEL_E2E_SHOTS"):
                screenshot().save(os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "open-%d.png" % index))
        before = child_icon(index, child)
        click(120, row_y[index] + pitch * (child + 1))
        # The stream's image changes, then the program posts the selection of
        # the program item again: the item is closed only after that.
        wait(lambda: child_icon(index, child) != before and selected(index), 5)
        click_for_keys(main_window, 120, row_y[index])
        key("Left")
        wait(lambda: not opened(index), 3)

    def picture_at(x, y, colour):
        image = screenshot()
        return near(image.getpixel((x, y)), colour, 45)

    def children_of(program):
        return [c for c in tree if c["parentItem"] == tree.index(program)]

    # The MPEG-2 television programmes; the services of today's codings are played
    # below with every decoder choice.
    mpeg2_tv = [p for p in tv if any(c["text"] == "video" for c in children_of(p)) and p["text"] not in interlaced_names]
    started = []
    for n, program in enumerate(mpeg2_tv[:5]):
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
        check(bool(g), "%s: the window is at cell %d (%d, %d)%s" % (program["text"], min(n, 3), cx, cy,
                                                                  "" if g else ", not at %s" % (geometry(w),)))
        colour = colours.get(program["text"])
        check(colour is not None and wait(lambda: picture_at(cx + cell_w // 2, cy + cell_h // 2 + 20, colour), 10),
              "%s: its picture is on the screen in its cell" % program["text"])

    # --- "i" shows the stream information overlay, "i" again hides it ------------
    if started:
        program, w = started[0]
        wx, wy, ww, wh = geometry(w)
        ox, oy = client_origin(w)
        # Top left of the picture, inside any frame: inside the overlay's box
        # (seven lines from 8 px in) whenever it is shown.
        region = (ox + 12, oy + 12, ox + 190, oy + 100)

        def text_lines():
            """Runs of rows with light text pixels in the region."""
            image = screenshot().crop(region)
            width, height = image.size
            pixels = image.load()
            runs, inside = 0, False
            for y in range(height):
                light = sum(1 for x in range(width) if min(pixels[x, y]) > 200) >= 3
                runs += light and not inside
                inside = light
            return runs

        click_for_keys(w, wx + ww // 2, wy + wh // 2)
        before = text_lines()
        key("i")
        shown = wait(lambda: text_lines() >= 5, 4)
        if os.environ.get("QUOVANEL_E2E_SHOTS"):
            screenshot().save(os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "overlay.png"))
        check(before < 3 and bool(shown),
              "%s: \"i\" shows the overlay's lines in the top-left corner (%d, then %d lines of text)"
              % (program["text"], before, text_lines()))
        # What the lines say, read off the screen: the box is 8 px in from the
        # client area's corner, seven lines of about 16 px.
        expected = ["MPEG-2 720x576 25 fps", "Decoder Elecard (avdec_mpeg2video)", "Continuity errors",
                    "Pictures shown", "Evening News", "Weather"]

        def overlay_says():
            text = read_text(screenshot(), (ox + 8, oy + 8, ox + 8 + min(400, ww - 16), oy + 8 + 130))
            return text if all(squeezed(part) in squeezed(text) for part in expected) else None

        said = wait(overlay_says, 6, step=0.5)
        check(bool(said), "%s: the overlay names the coding, size and rate, the decoder and its element, the "
              "counts and what is on now and next (read: %r)"
              % (program["text"], said or read_text(screenshot(), (ox + 8, oy + 8, ox + 408, oy + 138))))
        colour = colours.get(program["text"])
        check(colour is not None and picture_at(wx + ww // 2, wy + wh // 2 + 20, colour),
              "%s: the picture plays on beside the overlay" % program["text"])
        key("i")
        check(bool(wait(lambda: text_lines() < 3, 3)), "%s: \"i\" again hides the overlay" % program["text"])

    # --- Closing a window stops its stream; its cell goes to the next -------------
    if len(started) >= 2:
        program, w = started[1]
        cx, cy = cells[1]
        click_for_keys(w, cx + 50, cy + 100)
        key("alt+F4")
        check(wait(lambda: window_by_name(program["text"]) is None, 10),
              "closing %s's window stops its stream" % program["text"])
        index = programs.index(program)
        check(bool(wait(lambda: selected(index), 3)), "the program item is selected again")
        click_for_keys(main_window, 120, row_y[index])  # the selection opened the program: close it again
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

    # --- Grids of cells, full screen, Page Up and Page Down (extensions) --------------
    def choose_grid(cells_text):
        return choose_from_menu((background_x, background_y), "Video Grid", cells_text)

    def at_cells(windows, side, numbers):
        width, height, origins = grid(side)
        return all(geometry(w) == origins[n] + (width, height) for w, n in zip(windows, numbers))

    def focus_and_press(window, name):
        x, y, w, h = geometry(window)
        click_for_keys(window, x + w // 2, y + h // 2)
        key(name)

    def only_tone(frequency, other):
        """The tone is at the sink and the other one is not."""
        samples = record()
        return tone_power(samples, frequency) > 1000 * max(tone_power(samples, other), 1e-9)

    def first_sound(program):
        sounds = [c for c in children_of(program) if not c["text"].startswith("video")]
        return frequencies.get((program["text"], sounds[0]["text"].split()[0]))

    def check_grids_and_keys(started):
        """Nine cells and one take the five windows in the order of their cells; "f"
        shows a window full screen and back; Page Down and Page Up switch a window to
        the next and the previous idle television programme of the tree in its cell."""
        tag = " (%s)" % (WM or "no window manager")
        windows = [w for _, w in started]          # cells 0 to 3, the fifth over cell 3
        check(choose_grid("9 Cells"), "the pop-up menu offers \"9 Cells\"" + tag)
        width, height, origins = grid(3)
        check(wait(lambda: at_cells(windows, 3, range(5)), 5) and
              wait(lambda: pictures_shown([(origins[n] + (width, height), colours[p["text"]])
                                           for n, (p, _) in enumerate(started)]), 5),
              "nine cells: the five windows take the first five cells and show their pictures" + tag)
        # tesseract reads the 1 of "1 Cell" as | or J: the first item that says "Cell".
        check(choose_grid("Cell"), "the pop-up menu offers \"1 Cell\"" + tag)
        check(wait(lambda: at_cells(windows, 1, [0] * 5), 5), "one cell: every window lies over it" + tag)
        check(choose_grid("4 Cells"), "the pop-up menu offers \"4 Cells\"" + tag)
        check(wait(lambda: at_cells(windows, 2, [0, 1, 2, 3, 3]), 5), "four cells again, as at the start" + tag)

        program, w = started[0]
        full = tuple(int(v) for v in re.search(r"dimensions:\s+(\d+)x(\d+)", run("xdpyinfo")).groups())
        focus_and_press(w, "f")
        check(wait(lambda: client_rect(w) == (0, 0) + full, 5) and
              wait(lambda: picture_at(full[0] // 2, full[1] // 2 + 20, colours[program["text"]]), 5),
              "\"f\" shows %s's picture over the whole screen (at %s)%s" % (program["text"], client_rect(w), tag))
        key("f")
        check(wait(lambda: at_cells([w], 2, [0]), 5) and wait(lambda: pictures_shown(playing_pictures(started)), 5),
              "\"f\" again puts it back in its cell (at %s)%s" % (geometry(w), tag))

        # Page Down in cell 2: the next television programme of the tree that does not play.
        program, w = started[2]
        playing_names = {p["text"] for p, _ in started}
        after = tv[tv.index(program) + 1:] + tv[:tv.index(program)]
        following = next(p for p in after if p["text"] not in playing_names)
        focus_and_press(w, "Next")
        new = wait(lambda: window_by_name(following["text"]), 15)
        shown = new is not None and wait(lambda: window_by_name(program["text"]) is None, 5) and \
            wait(lambda: at_cells([new], 2, [2]), 5) and \
            wait(lambda: picture_at(cells[2][0] + cell_w // 2, cells[2][1] + cell_h // 2 + 20,
                                    colours[following["text"]]), 10)
        check(bool(shown), "Page Down: %s's window gives way to %s's in cell 2%s" % (program["text"],
                                                                                  following["text"], tag))
        check(screenshot().getpixel((200, row_y[programs.index(following)]))[2] > 150,
              "Page Down: %s becomes the tree's selection" % following["text"])
        check(wait(lambda: only_tone(first_sound(following), first_sound(program)), 8, step=0),
              "Page Down: %s's first sound plays" % following["text"])
        if not new:
            return started
        focus_and_press(new, "Prior")
        back = wait(lambda: window_by_name(program["text"]), 15)
        check(back is not None and wait(lambda: window_by_name(following["text"]) is None, 5) and
              wait(lambda: at_cells([back], 2, [2]), 5) and
              wait(lambda: only_tone(first_sound(program), first_sound(following)), 8, step=0),
              "Page Up: %s comes back in cell 2 with its first sound%s" % (program["text"], tag))
        toggle_child(programs.index(program), 1)    # its sound, which Page Up started, stops
        return started[:2] + [(program, back)] + started[3:]

    # The main window's own surface, between the tree and the cells.
    background_x, background_y = 248, screen_h - 40
    if len(started) == 5:
        started = check_grids_and_keys(started)

    # --- Stacking and modality -----------------------------------------------------------
    playing = playing_pictures(started)
    check_stacking_and_modality(playing, (background_x, background_y), row_y[0])
    if WM:
        check_minimise_and_restore(playing, screen_w)

    # --- Two audio streams at the sink; the wheel steps the level -------------------
    audio = [item for item in tree if item["parentItem"] != -1 and item["text"] != "video"][:2]
    for item in audio:
        parent = tree[item["parentItem"]]
        index = programs.index(parent)
        children = [c for c in tree if c["parentItem"] == item["parentItem"]]
        toggle_child(index, children.index(item))
    expected = [frequencies.get((tree[a["parentItem"]]["text"], a["text"])) for a in audio]
    samples = heard(expected) or record()
    background = tone_power(samples, 1337)
    for a, f in zip(audio, expected):
        check(f is not None and tone_power(samples, f) > 1000 * max(background, 1e-9),
              "%s/%s: its %s Hz tone is heard at the sink" % (tree[a["parentItem"]]["text"], a["text"], f))
    full = steady_level()
    move_pointer(background_x, background_y)
    xdo("click", "--repeat", "21", "--delay", "30", "5")    # 21 notches down
    check_mixer_follows(40300 / 65535, "the wheel's level 40300")
    # From full volume: one notch keeps 65535 (stored 64300), twenty more give 40300.
    stepped = level_near(full, 40300 / 65535)
    check(full > 0 and abs(stepped / full - 40300 / 65535) < 0.06,
          "21 notches down scale the level to 40300/65535 (measured %.3f)" % (stepped / full if full else 0))
    xdo("click", "--repeat", "60", "--delay", "20", "5")
    check(full > 0 and level_near(full, 0, 0.01) < full * 0.01, "turning further down gives silence")
    xdo("click", "--repeat", "60", "--delay", "20", "4")
    check(full > 0 and abs(level_near(full, 1) / full - 1) < 0.06, "turning back up gives the full level")
    check_mixer_changes_every_sound(full, (background_x, background_y))

    # --- The mixer names each sound; in a video window "m" mutes, the wheel shows the volume
    want = sorted("%s (%s)" % (tree[a["parentItem"]]["text"], a["text"]) for a in audio)
    check(wait(lambda: sorted(mixer_names()) == want, 3),
          "the mixer names each sound after its programme and language: %s" % sorted(mixer_names()))
    if started:
        program, w = started[0]
        wx, wy, _, _ = geometry(w)
        ox, oy = client_origin(w)
        click(wx + 50, wy + 100)             # the window takes the keyboard
        key("m")
        time.sleep(1.0)
        check(rms(record()) < full * 0.01, '"m" in a video window mutes the sounds')
        key("m")
        time.sleep(1.0)
        check(full > 0 and abs(rms(record()) / full - 1) < 0.06, '"m" again unmutes them')
        time.sleep(1.5)                      # the volume shown by "m" has gone
        xdo("mousemove", str(wx + 50), str(wy + 100))
        xdo("click", "5")                    # one notch down: 64300 - 1200 = 63100
        shown = read_text(screenshot(), (ox + 4, oy + 4, ox + 200, oy + 40))
        check("Volume 96" in shown, 'a wheel turn shows the volume in the video window ("%s")' % shown.strip())

    # --- Another video decoder for the next start ------------------------------------
    def loaded(library):
        return library in open("/proc/%d/maps" % player.pid).read()
    choose_from_menu((background_x, background_y), "Video Decoder", "InterVideo")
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

    # --- Today's codings: the H.264 and HEVC services with every decoder choice -------
    def stop_streams(videos, sounds):
        """Stops the given video programmes and audio items, so that every cell is free."""
        for program, _ in videos:
            toggle_child(programs.index(program))
            wait(lambda: window_by_name(program["text"]) is None, 10)
        for item in sounds:
            parent = tree[item["parentItem"]]
            toggle_child(programs.index(parent), children_of(parent).index(item))
        check(all(window_by_name(p["text"]) is None for p, _ in videos), "every earlier stream is stopped")

    def choose_decoders(choice):
        """Video and audio decoder `choice` (0, 1, 2) through the pop-up menu."""
        background = (background_x, background_y)
        check(choose_from_menu(background, "Video Decoder", ("Elecard", "InterVideo", "CyberLink")[choice]) and
              choose_from_menu(background, "Audio Decoder", ("Moonlight", "InterVideo", "CyberLink")[choice]),
              "decoder choice %d is made through the pop-up menu" % choice)

    # What decoder choice 1 brings in for these codings (choices 0 and 2 are libavcodec
    # and decodebin, already loaded by the MPEG streams).
    CHOICE_1_LIBRARIES = ("libopenh264", "libde265", "libfaad", "liba52")

    def play_todays_codings(choice):
        services = [p for p in tv if not any(c["text"] == "video" for c in children_of(p))
                    and p["text"] not in interlaced_names]
        check(len(services) == 2, "the demo lists an H.264 and an HEVC service: %s" % [p["text"] for p in services])
        choose_decoders(choice)
        sounds = []
        for n, program in enumerate(services):
            video = [c for c in children_of(program) if c["text"].startswith("video ")]
            toggle_child(programs.index(program), children_of(program).index(video[0]))
            w = wait(lambda: window_by_name(program["text"]), 15)
            cx, cy = cells[n]
            colour = colours.get(program["text"])
            shown = w is not None and wait(lambda: geometry(w)[:2] == (cx, cy), 5) and colour is not None and \
                wait(lambda: picture_at(cx + cell_w // 2, cy + cell_h // 2 + 20, colour), 15)
            if not check(bool(shown), "decoder choice %d: %s (%s) shows its picture in cell %d" %
                         (choice, program["text"], video[0]["text"], n)) and os.environ.get("QUOVANEL_E2E_SHOTS"):
                screenshot().save(os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "coding-%d-%d.png" % (choice, n)))
            for item in children_of(program):
                if item is not video[0]:
                    toggle_child(programs.index(program), children_of(program).index(item))
                    sounds.append(item)
        samples = heard([frequencies.get((tree[i["parentItem"]]["text"], i["text"].split()[0])) for i in sounds]) \
            or record()
        background = tone_power(samples, 1337)
        for item in sounds:
            program = tree[item["parentItem"]]["text"]
            f = frequencies.get((program, item["text"].split()[0]))
            check(f is not None and tone_power(samples, f) > 1000 * max(background, 1e-9),
                  "decoder choice %d: %s/%s: its %s Hz tone is heard at the sink" % (choice, program, item["text"], f))
        if choice == 1:
            missing = [lib for lib in CHOICE_1_LIBRARIES if not loaded(lib)]
            check(not missing, "decoder choice 1 decodes with OpenH264, libde265, FAAD2 and liba52 (missing %s)" % missing)
        stop_streams([(p, None) for p in services], sounds)

    def play_interlaced(choice):
        """The interlaced services in cells 0 and 1: each shows its picture, or the
        decoder's notice where it cannot decode it (OpenH264, choice 1, no
        interlaced H.264); maximised, the picture moves and shows no combing."""
        services = [p for p in tv if p["text"] in interlaced_names]
        check(len(services) == 2, "the demo lists a 576i and a 1080i service: %s" % [p["text"] for p in services])
        choose_decoders(choice)
        for n, program in enumerate(services):
            video = [c for c in children_of(program) if c["text"].startswith("video")][0]
            toggle_child(programs.index(program), children_of(program).index(video))
            w = wait(lambda: window_by_name(program["text"]), 15)
            cx, cy = cells[n]
            placed = w is not None and wait(lambda: geometry(w)[:2] == (cx, cy), 5)
            tag = "decoder choice %d: %s (%s)" % (choice, program["text"], video["text"])
            if choice == 1 and video["text"] == "video H.264":
                said = placed and wait(lambda: "nointerlacedh.264" in re.sub(r"\s+", "", read_text(
                    screenshot(), (cx + 10, cy + cell_h // 2 - 30, cx + cell_w - 10, cy + cell_h // 2 + 40))).lower(), 10)
                check(bool(said), "%s: the window says \"InterVideo: no interlaced H.264\"" % tag)
                continue
            colour = colours.get(program["text"])
            shown = placed and wait(lambda: picture_at(cx + cell_w // 2, cy + cell_h // 2 + 20, colour), 15)
            if not check(bool(shown), "%s shows its picture in cell %d" % (tag, n)):
                continue
            # While the program still pins a new video window's first moves back to
            # its cell (up to four with CyberLink), a maximise is undone: double
            # click again.
            maximised = None
            for _ in range(5):
                click(cx + 40, cy + 60, repeat=2)
                maximised = wait(lambda: geometry(w)[2] >= screen_w - 10 and geometry(w), 3)
                if maximised:
                    break
            ox, oy = client_origin(w)
            box = (ox, oy, ox + maximised[2], oy + maximised[3]) if maximised else None
            # Right after the maximise the last picture of the cell's size is shown
            # scaled up until pictures of the new size come: the first measure is
            # taken once one shows no combing, the second 0.3 s later must too.
            def clean(measure):
                return measure if measure and measure[0] <= MOST_TEETH and measure[1] <= MOST_GHOST else None
            first = maximised and (wait(lambda: clean(combing(screenshot(), box)), 5) or combing(screenshot(), box))
            time.sleep(0.3)
            second = first and wait(lambda: combing(screenshot(), box), 5)
            if os.environ.get("QUOVANEL_E2E_SHOTS"):
                screenshot().save(os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "interlaced-%d-%d.png" % (choice, n)))
            check(bool(second) and max(first[0], second[0]) <= MOST_TEETH and max(first[1], second[1]) <= MOST_GHOST,
                  "%s maximised shows no combing at the moving mark (teeth, ghost, edge: %s, %s)" % (tag, first, second))
            check(bool(second) and first[2] != second[2], "%s maximised: the picture moves" % tag)
            click(100, 100, repeat=2)
            wait(lambda: geometry(w)[:2] == (cx, cy), 5)
        stop_streams([(p, None) for p in services], [])

    # Decoding does not depend on the window manager: the run without one plays them.
    if not WM:
        stop_streams(started, audio)
        for choice in (0, 1, 2):
            play_todays_codings(choice)
            play_interlaced(choice)

    # --- Escape ends the program; the settings hold what was connected -----------------
    click_for_keys(main_window, background_x, background_y)
    key("Escape")
    check(wait(lambda: player.poll() is not None, 15) and player.returncode == 0, "Escape ends the program with 0")
    data = open(os.path.join(work, "quol.ini"), "rb").read()
    check(data == bytes.fromhex("EB0A0A0A7F000001" "09810000"), "quol.ini holds the connected settings")
    if started:
        kept = open(os.path.join(work, "quol.vol"), "rb").read()
        check(kept == bytes.fromhex("7CF67CF6"), "quol.vol keeps the volume, 63100 on both channels (%s)" % kept.hex())
finally:
    if player.poll() is None:
        player.kill()
    sender.kill()
    subprocess.run(["pactl", "unload-module", module])
    if desktop:
        stop_window_manager(desktop)
    shutil.rmtree(work, ignore_errors=True)

finish()
