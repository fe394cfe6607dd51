#!/usr/bin/python3
"""Installing the player: `cmake --install` into a temporary prefix, the
`quovanel` launcher run as a user runs it (from a home mounted noexec, under a
umask of 000, with a second user at hand) and the Debian package that CPack
makes, checked by lintian.

Usage: install_tests.py BUILD_DIR VERSION   (with an X server, e.g. under xvfb-run)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from driver import check, finish, wait, xdo  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
VERSION = sys.argv[2]
DEMO = os.path.join(BUILD, "demo", "demo.ts")
CARRIED = ["dsnet.ax", "mpeg2data.ax", "mpg2splt.ax"]
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def files_under(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, names in os.walk(root) for name in names)


def run_launcher(prefix, env):
    """Runs the installed launcher, with the home mounted noexec in a private
    mount namespace and a umask of 000, until the program's dialog shows,
    cancels the dialog and ends the program with Escape; True when it ended
    with 0."""
    player = subprocess.Popen(["unshare", "-m", "sh", "-c", NOEXEC_HOME, os.path.join(prefix, "bin", "quovanel")],
                              env=env, preexec_fn=lambda: os.umask(0))

    def dialog():
        for window in xdo("search", "--onlyvisible", "--pid", str(player.pid)).split():
            if re.search(r"Geometry: 306x270", xdo("getwindowgeometry", window)):
                return window
    window = wait(dialog, 20)
    if window:
        position = dict(line.split("=") for line in xdo("getwindowgeometry", "--shell", window).splitlines())
        xdo("mousemove", str(int(position["X"]) + 76), str(int(position["Y"]) + 228), "click", "1")   # Cancel
        time.sleep(0.5)
        xdo("mousemove", "600", "600", "click", "1", "sleep", "0.3", "key", "Escape")
    try:
        player.wait(15)
    except subprocess.TimeoutExpired:
        player.kill()
    return window is not None and player.returncode == 0


# Mounts $HOME again on itself, noexec, inside the namespace, makes sure that
# nothing runs from it there, and runs the command: what it writes stays in
# the home after the namespace ends.
NOEXEC_HOME = ('mount --bind "$HOME" "$HOME" && mount -o remount,bind,noexec "$HOME" "$HOME" && '
               'cp /bin/true "$HOME/probe" && ! "$HOME/probe" 2>/dev/null && rm "$HOME/probe" && exec "$0" "$@"')
SECOND_USER = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def runnable_files(root):
    """Files below root that could run: executable, or ELF objects."""
    found = []
    for path in files_under(root):
        full = os.path.join(root, path)
        if os.path.islink(full) or not os.path.isfile(full):
            continue
        with open(full, "rb") as head:
            elf = head.read(4) == b"\x7fELF"
        if elf or os.stat(full).st_mode & 0o111:
            found.append(path)
    return found


def as_second_user(command):
    return subprocess.run(SECOND_USER + ["sh", "-c", command], capture_output=True, text=True).returncode == 0


work = tempfile.mkdtemp(prefix="quovanel-install-")
os.chmod(work, 0o755)  # the second user may pass through it
try:
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
    installed = files_under(prefix)
    check(installed == sorted([
        "bin/quovanel", "bin/quovanel-scan", "bin/quovanel-send",
        "libexec/quovanel/classes", "libexec/quovanel/dsnet.ax", "libexec/quovanel/mpeg2data.ax",
        "libexec/quovanel/mpg2splt.ax", "libexec/quovanel/quovanel", "libexec/quovanel/quovanel-decoders.ax",
        "libexec/quovanel/quovanel-scan", "libexec/quovanel/regsvr32",
        "share/applications/quovanel.desktop",
        "share/doc/quovanel/README.md", "share/doc/quovanel/changelog.gz", "share/doc/quovanel/copyright",
        "share/icons/hicolor/scalable/apps/quovanel.svg", "share/metainfo/org.quovanel.Player.metainfo.xml",
        "share/man/man1/quovanel.1.gz", "share/man/man1/quovanel-scan.1.gz", "share/man/man1/quovanel-send.1.gz"]
        + ["share/icons/hicolor/%dx%d/apps/quovanel.png" % (size, size) for size in ICON_SIZES]),
        "cmake --install puts the program, its tools, the modules and their registry, the entry, the icon, the "
        "manual pages and the copyright and changelog in place: %s" % installed)
    for name in ("quovanel", "quovanel-scan", "quovanel-send", "../libexec/quovanel/regsvr32"):
        program = os.path.join(prefix, "bin", name)
        helped = subprocess.run([program, "--help"], capture_output=True, text=True)
        version = subprocess.run([program, "--version"], capture_output=True, text=True)
        check(helped.returncode == 0 and helped.stdout.startswith("usage: " + os.path.basename(name))
              and version.returncode == 0 and version.stdout == os.path.basename(name) + " " + VERSION + "\n",
              "%s answers --help with its usage and --version with %s: %r %r"
              % (name, VERSION, helped.stdout[:60], version.stdout))
    entry_path = os.path.join(prefix, "share/applications/quovanel.desktop")
    entry = open(entry_path).read()
    validated = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
    check(re.search(r"^Exec=quovanel %U$", entry, re.M) and re.search(r"^Icon=quovanel$", entry, re.M)
          and validated.returncode == 0 and validated.stdout == "",
          "the desktop entry starts the launcher with the files or URLs it is given, names the icon and "
          "passes desktop-file-validate: " + validated.stdout)
    metainfo = os.path.join(prefix, "share/metainfo/org.quovanel.Player.metainfo.xml")
    validated = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
    check(validated.returncode == 0 and "<release version=\"%s\"" % VERSION in open(metainfo).read(),
          "appstreamcli validate accepts the metainfo, which gives the version: " + validated.stdout[-300:])
    for size in ICON_SIZES:
        icon = Image.open(os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/quovanel.png" % (size, size)))
        screen = icon.convert("RGBA").getpixel((size * 13 // 32, size * 17 // 32))
        check(icon.size == (size, size) and icon.convert("RGBA").getpixel((0, 0))[3] == 0
              and screen[3] == 255 and screen[2] > screen[0],
              "the %d-pixel icon is the television set, transparent around it: screen %s" % (size, screen))

    # --- What the package registers, beside the modules ---------------------------
    program = os.path.join(prefix, "libexec", "quovanel")
    registered = [line.split(" ", 1)[1] for line in open(os.path.join(program, "classes")).read().splitlines()]
    check(sorted(set(registered)) == sorted(os.path.join(program, name) for name in CARRIED + ["quovanel-decoders.ax"])
          and len(registered) == 9,
          "the installed registry names the decoder module's six classes and the three carried modules, "
          "where they are installed: %s" % registered)

    # --- The launcher: a home mounted noexec, a umask of 000 ---------------------------
    # A second user (uid 65534) where this one may become it (root, outside a
    # user namespace that maps no other user).
    second_user = as_second_user("true")
    if not second_user:
        print("skip the second user's checks: this user cannot act as uid 65534")
    home = os.path.join(work, "home")
    os.mkdir(home)
    env = dict(os.environ, HOME=home)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "QUOVANEL_CLASSES"):
        env.pop(name, None)
    folder = os.path.join(home, ".local", "share", "quovanel")
    classes = os.path.join(home, ".config", "quovanel", "classes")
    check(run_launcher(prefix, env), "the launcher starts the program from a noexec home, and it ends with Escape")
    # The settings, and the volume where a sound server gave the program one to keep.
    kept = ["quol.ini", "quol.vol"] if subprocess.run(["pactl", "info"], capture_output=True).returncode == 0 \
        else ["quol.ini"]
    check(sorted(os.listdir(folder)) == kept and os.path.getsize(os.path.join(folder, "quol.ini")) == 12,
          "the program takes the user's folder as its own: it holds %s alone: %s" % (kept, os.listdir(folder)))
    check(runnable_files(home) == [], "nothing in the home could run: %s" % runnable_files(home))
    modes = {path: os.stat(os.path.join(home, path)).st_mode & 0o777
             for path in (".local", ".local/share", ".local/share/quovanel", ".local/share/quovanel/quol.ini")}
    check(all(mode & 0o022 == 0 for mode in modes.values()),
          "under a umask of 000 no one else may write what the launcher and the program made: %s"
          % {path: oct(mode) for path, mode in modes.items()})
    if second_user:
        check(not as_second_user('echo x > "%s/dsnet.ax"' % folder)
              and not as_second_user('echo x >> "%s/quol.ini"' % folder),
              "a second user can neither put a module in the user's folder nor change its quol.ini")

    # An earlier launcher's copies of the program and its modules go, and so do
    # the registry's lines that name them; other lines stay.
    for name in ["quovanel", "regsvr32", "quovanel-decoders.ax"] + CARRIED:
        shutil.copy(os.path.join(program, name), os.path.join(folder, name))
    os.makedirs(os.path.dirname(classes))
    other = "{11111111-2222-3333-4444-555555555555} /opt/elsewhere/module.ax\n"
    with open(classes, "w") as registry:
        registry.write("".join("{319F0815-ACEF-45FE-B497-A2E5D90A69D7} %s/%s\n" % (folder, name) for name in CARRIED)
                       + other)
    check(run_launcher(prefix, env), "the launcher starts the program over an earlier launcher's copies")
    check(sorted(os.listdir(folder)) == kept and open(classes).read() == other,
          "the copies have gone, and the registry's lines that named them: %s" % os.listdir(folder))

    # A tool from the noexec home finds the installed modules and writes nothing there.
    scanned = subprocess.run(["unshare", "-m", "sh", "-c", 'cd "$HOME" && ' + NOEXEC_HOME,
                              os.path.join(prefix, "bin", "quovanel-scan"), "--file", DEMO],
                             env=env, capture_output=True, text=True)
    check(scanned.returncode == 0 and "11 program entries" in scanned.stdout and runnable_files(home) == [],
          "quovanel-scan run in the noexec home reads the demo with the installed modules: %s"
          % scanned.stderr[-300:])

    # A module that a second user could rewrite (a folder and a module left 0777
    # and 0666, as a umask of 000 once made them) is refused, and named.
    if second_user:
        shared = os.path.join(work, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        module = os.path.join(shared, "mpg2splt.ax")
        shutil.copy(os.path.join(program, "mpg2splt.ax"), module)
        os.chmod(module, 0o666)
        check(as_second_user('cat "%s" > "%s"' % (os.path.join(program, "mpg2splt.ax"), module)),
              "the second user can rewrite the module of a world-writable folder")
        with open(classes, "w") as registry:
            registry.write("{AFB6C280-2C41-11D3-8A60-0000F81E0E4A} %s\n" % module)
        elsewhere = os.path.join(work, "scan-folder")
        os.mkdir(elsewhere)
        scanned = subprocess.run([os.path.join(prefix, "bin", "quovanel-scan"), "--file", DEMO], cwd=elsewhere,
                                 env=env, capture_output=True, text=True)
        check("entry {AFB6C280-2C41-11D3-8A60-0000F81E0E4A} %s skipped: writable by its group or by others "
              "(mode 0666)" % module in scanned.stderr,
              "the player's layer refuses that module and names it: %s" % scanned.stderr[-300:])

    # --- The Debian package ------------------------------------------------------------
    packages = os.path.join(work, "packages")
    made = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", packages],
                          capture_output=True, text=True)
    debs = [name for name in os.listdir(packages) if name.endswith(".deb")] if os.path.isdir(packages) else []
    if check(made.returncode == 0 and len(debs) == 1,
             "CPack makes one Debian package" + ("" if made.returncode == 0 else ": " + made.stderr[-300:])):
        deb = os.path.join(packages, debs[0])
        listed = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True).stdout
        check(all(" ./usr/" + path in listed for path in installed),
              "the package holds the same files under /usr")
        depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True).stdout
        maintainer = subprocess.run(["dpkg-deb", "-f", deb, "Maintainer"], capture_output=True, text=True).stdout
        check("localhost" not in maintainer and re.search(r"<[^@<>]+@[^@<>]+\.[a-z]+>$", maintainer.strip()),
              "the package names a maintainer with a real address: " + maintainer.strip())
        # Errors fail; a warning fails too unless the README gives its reason.
        linted = subprocess.run(["lintian", "--no-tag-display-limit", deb], capture_output=True, text=True)
        findings = [line for line in linted.stdout.splitlines() if re.match(r"[EW]: ", line)]
        check(not findings, "lintian finds no error or warning in the package: %s" % findings)
        check("libgtk-3-0" in depends and "gstreamer1.0-pulseaudio" in depends and "gstreamer1.0-libav" in depends,
              "the package depends on the libraries and the GStreamer elements: " + depends.strip())
finally:
    shutil.rmtree(work, ignore_errors=True)

finish()
