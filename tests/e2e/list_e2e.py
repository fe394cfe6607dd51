#!/usr/bin/python3
"""The real quovanel program started on a channel list, driven through the X
server as a person drives it. Senders play (quovanel-send):
  - the demo multiplex to the list's first group,
  - to the second group one programme of the demo ("Sport Green", cut out with
    ffmpeg) from 127.0.0.2, and the whole demo from 127.0.0.3, which the list's
    source-specific entry must not show,
and the third group stays silent until the test starts a sender on it. The
list also holds an http entry the player cannot play.

Usage: list_e2e.py BIN_DIR DEMO_TS   (inside scripts/test-env.sh)
"""
import os
import shutil
import subprocess
import sys
import time

from driver import check, click, demo_facts, finish, geometry, key, near, prepare_program, read_text, run, \
    screenshot, tree_rows, wait, window_by_name, xdo

BIN, DEMO = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
PID = os.getpid()
GROUPS = ["239.201.%d.%d" % ((PID >> 8) & 255, (PID + n) & 255) for n in range(3)]
PORT = 41000 + PID % 1000
COLOURS, _, _ = demo_facts(DEMO)
# The demo's programmes and its free television ones, from the description the build writes.
DEMO_PROGRAMMES = [line for line in open(os.path.splitext(DEMO)[0] + ".txt") if line.startswith("Programme ")]
FREE_TV = sum("(television), free_CA_mode 0" in line for line in DEMO_PROGRAMMES)
SPORT_ROW, QUIET_ROW, ALL_ROWS = FREE_TV, FREE_TV + 1, len(DEMO_PROGRAMMES) + 2


def one_programme(number, name, path):
    """The demo's programme `number` alone, under a name of its own in its SDT."""
    run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", DEMO, "-map", "0:p:%d" % number, "-c", "copy",
        "-metadata", "service_name=" + name, "-metadata", "service_provider=Test", "-f", "mpegts", path)
    return path


def sender(path, group, source="127.0.0.1"):
    return subprocess.Popen([os.path.join(BIN, "quovanel-send"), path, group, str(PORT), source])


def progress_text():
    """What the main window's title bar says right of the tree panel."""
    return read_text(screenshot(), (270, 0, 720, 26), threshold=100)


def row_kinds(rows):
    """Free (a green image) or scrambled (a red one), row by row."""
    return ["free" if p[1] > p[0] else "scrambled" for _, p in rows]


work, env, module = prepare_program(BIN, ("quovanel-scan",))
sport = one_programme(2, "Sport Green", os.path.join(work, "sport.ts"))
late = one_programme(6, "Late Yellow", os.path.join(work, "late.ts"))
listing = os.path.join(work, "my lists", "tv list.m3u")
os.makedirs(os.path.dirname(listing))
with open(listing, "w") as f:
    f.write("#EXTM3U\n"
            "#EXTINF:-1 group-title=\"Mixed\",Demo Multiplex\nudp://@%s:%d\n"
            "#EXTINF:-1,Web TV\nhttp://example.com/live.m3u8\n"
            "#EXTINF:-1 group-title=\"Sport\",Sport\nudp://127.0.0.2@%s:%d\n"
            "#EXTINF:-1,Quiet\nudp://@%s:%d\n" % (GROUPS[0], PORT, GROUPS[1], PORT, GROUPS[2], PORT))
senders = [sender(DEMO, GROUPS[0]), sender(sport, GROUPS[1], "127.0.0.2"), sender(DEMO, GROUPS[1], "127.0.0.3")]
# Started from the list's folder with a relative path, as from a file manager's terminal.
player = subprocess.Popen([os.path.join(work, "quovanel"), "tv list.m3u"], cwd=os.path.dirname(listing), env=env)
try:
    # --- The entry it cannot play is named, with its line ------------------------
    box = wait(lambda: window_by_name("Attention!"), 20)
    check(box is not None, "a message names the entries the list cannot play")
    if box:
        key("Return")

    # --- The tree fills while the silent group is waited for ---------------------------
    # (The first start writes and registers the carried modules first.)
    reading = wait(lambda: "Reading" in progress_text() and progress_text(), 25, 0.3)
    check(bool(reading) and "of 3 groups" in reading,
          "the main window shows how far the reading is (read: %r)" % (reading or progress_text()))
    rows = wait(lambda: (tree_rows() or []) if len(tree_rows() or []) >= ALL_ROWS - 1 else None, 15)
    check(rows is not None, "the tree lists the demo's programmes and Sport Green before the silent group's wait ends")
    rows = wait(lambda: (tree_rows() or []) if len(tree_rows() or []) == ALL_ROWS else None, 10) or tree_rows() or []
    check(not wait(lambda: "Reading" in progress_text(), 2, 0.5), "the progress text goes once every group answered")
    # Free TV: the demo's in PAT order, Sport (list entry 3), Quiet (entry 4);
    # then the demo's scrambled TV, free radio and scrambled radio.
    check(row_kinds(rows) == ["free"] * (FREE_TV + 2) + ["scrambled", "free", "scrambled"],
          "four runs, list order then PAT order inside a run: %s" % row_kinds(rows))
    row_y = [y + 4 for y, _ in rows]
    if os.environ.get("QUOVANEL_E2E_SHOTS"):
        screenshot().save(os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "list-tree.png"))
    quiet = read_text(screenshot(), (62, row_y[QUIET_ROW] - 9, 240, row_y[QUIET_ROW] + 9)) \
        if len(row_y) > QUIET_ROW else ""
    check("Quiet" in quiet and "signal" in quiet, "the silent group stands by its list name (read: %r)" % quiet)
    sport_row = read_text(screenshot(), (62, row_y[SPORT_ROW] - 9, 240, row_y[SPORT_ROW] + 9)) \
        if len(row_y) > SPORT_ROW else ""
    check("sport green" in sport_row.lower(), "the source-specific entry shows its source's programme only (read: %r)"
          % sport_row)

    # --- Two groups playing at once ----------------------------------------------------------
    def play_video(index, name):
        click(120, row_y[index])
        key("Right")
        time.sleep(0.5)
        click(120, row_y[index] + (row_y[1] - row_y[0]))
        w = wait(lambda: window_by_name(name), 15)
        click(120, row_y[index])
        key("Left")
        time.sleep(0.3)
        return w

    _, _, screen_w, _ = geometry(xdo("search", "--onlyvisible", "--name", "^Quovanel$").split()[0])
    cell_w = (screen_w - 280) // 2
    cell_h = 3 * cell_w // 4 + 19
    played = []
    for index, name, cell in ((0, "Quovanel One", (260, 30)), (SPORT_ROW, "Sport Green", (cell_w + 270, 30))):
        w = play_video(index, name)
        colour = COLOURS.get("Quovanel Two" if name == "Sport Green" else name)
        shown = w and wait(lambda: near(screenshot().getpixel((cell[0] + cell_w // 2, cell[1] + cell_h // 2 + 20)),
                                        colour, 45), 10)
        check(bool(shown), "%s plays in its cell from its own group" % name)
        played.append(w)
    image = screenshot()
    first_picture = image.getpixel((260 + cell_w // 2, 30 + cell_h // 2 + 20))
    check(all(played) and near(first_picture, COLOURS.get("Quovanel One"), 45),
          "both groups play at once: the first group's picture stays")

    # --- The silent group, read again once a sender starts -----------------------------------
    senders.append(sender(late, GROUPS[2]))
    time.sleep(1)
    click(120, row_y[QUIET_ROW])
    answered = wait(lambda: "yellow" in read_text(screenshot(), (62, row_y[QUIET_ROW] - 9, 240,
                                                                 row_y[QUIET_ROW] + 9)).lower(), 10)
    if not check(answered, "selecting the silent group's item reads it again: its programme takes its place") \
            and os.environ.get("QUOVANEL_E2E_SHOTS"):
        screenshot().save(os.path.join(os.environ["QUOVANEL_E2E_SHOTS"], "list-read-again.png"))

    # --- The list is remembered for the next start -------------------------------------
    click(1000, 900)
    key("Escape")
    check(wait(lambda: player.poll() is not None, 15) and player.returncode == 0, "Escape ends the program")
    remembered = open(os.path.join(work, "quol.m3u")).read() if os.path.exists(os.path.join(work, "quol.m3u")) else ""
    check(remembered.count("#EXTINF") == 3 and "udp://127.0.0.2@%s:%d" % (GROUPS[1], PORT) in remembered,
          "quol.m3u beside quol.ini holds the open list's three playable entries")
    check(os.path.getsize(os.path.join(work, "quol.ini")) == 12, "quol.ini keeps its 12 bytes")
    player = subprocess.Popen(["./quovanel"], cwd=work, env=env)
    check(bool(wait(lambda: len(tree_rows() or []) >= ALL_ROWS, 20)) and window_by_name("Attention!") is None,
          "a start without arguments opens the remembered list, without the dialog")
    click(1000, 900)
    key("Escape")
    wait(lambda: player.poll() is not None, 15)
finally:
    if player.poll() is None:
        player.kill()
    for s in senders:
        s.kill()
    subprocess.run(["pactl", "unload-module", module])
    shutil.rmtree(work, ignore_errors=True)

finish()
