#!/usr/bin/python3
"""Installing the player: `cmake --install` into a temporary prefix, the
`quovanel` launcher run as a user runs it (it lays out, updates and uses a
folder of the user's own), and the Debian package that CPack makes.

Usage: install_tests.py BUILD_DIR VERSION   (with an X server, e.g. under xvfb-run)
"""
import filecmp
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


def files_under(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, names in os.walk(root) for name in names)


def run_launcher(prefix, env):
    """Runs the installed launcher until the program's dialog shows, cancels
    the dialog and ends the program with Escape; True when it ended with 0."""
    player = subprocess.Popen([os.path.join(prefix, "bin", "quovanel")], env=env)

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


work = tempfile.mkdtemp(prefix="quovanel-install-")
try:
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
    installed = files_under(prefix)
    check(installed == sorted([
        "bin/quovanel", "bin/quovanel-scan", "bin/quovanel-send",
        "libexec/quovanel/quovanel", "libexec/quovanel/quovanel-decoders.ax", "libexec/quovanel/regsvr32",
        "share/applications/quovanel.desktop",
        "share/doc/quovanel/README.md", "share/doc/quovanel/changelog.gz", "share/doc/quovanel/copyright",
        "share/icons/hicolor/32x32/apps/quovanel.png", "share/icons/hicolor/64x64/apps/quovanel.png",
        "share/man/man1/quovanel.1.gz", "share/man/man1/quovanel-scan.1.gz", "share/man/man1/quovanel-send.1.gz"]),
        "cmake --install puts the program, its tools, the decoder module, the entry, the icon, the manual pages "
        "and the copyright and changelog in place: %s" % installed)
    for name in ("quovanel", "quovanel-scan", "quovanel-send", "../libexec/quovanel/regsvr32"):
        program = os.path.join(prefix, "bin", name)
        helped = subprocess.run([program, "--help"], capture_output=True, text=True)
        version = subprocess.run([program, "--version"], capture_output=True, text=True)
        check(helped.returncode == 0 and helped.stdout.startswith("usage: " + os.path.basename(name))
              and version.returncode == 0 and version.stdout == os.path.basename(name) + " " + VERSION + "\n",
              "%s answers --help with its usage and --version with %s: %r %r"
              % (name, VERSION, helped.stdout[:60], version.stdout))
    entry = open(os.path.join(prefix, "share/applications/quovanel.desktop")).read()
    check(re.search(r"^Exec=quovanel$", entry, re.M) and re.search(r"^Icon=quovanel$", entry, re.M),
          "the desktop entry starts the launcher and names the icon")
    for size in (32, 64):
        icon = Image.open(os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/quovanel.png" % (size, size)))
        check(icon.size == (size, size) and icon.getpixel((0, 0))[3] == 0 and icon.getpixel((size // 2, size // 2))[3] == 255,
              "the %d-pixel icon is the program's, transparent around it" % size)

    # --- The launcher: a folder of the user's own ---------------------------------
    env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("QUOVANEL_CLASSES", None)
    folder = os.path.join(work, "data", "quovanel")
    classes = os.path.join(work, "config", "quovanel", "classes")
    program = os.path.join(prefix, "libexec", "quovanel")
    check(run_launcher(prefix, env), "the launcher starts the program, which ends with Escape")
    check(all(filecmp.cmp(os.path.join(program, name), os.path.join(folder, name), shallow=False)
              for name in ("quovanel", "regsvr32", "quovanel-decoders.ax")),
          "the user's folder holds copies of the program, regsvr32 and the decoder module")
    check(os.path.exists(classes) and open(classes).read().count(os.path.join(folder, "quovanel-decoders.ax")) == 6,
          "the decoder module is registered from the user's folder on first use (six classes)")
    check(os.path.getsize(os.path.join(folder, "quol.ini")) == 12, "quol.ini is kept in the user's folder")

    # An unchanged installation leaves the folder alone, modules written by the program included.
    open(os.path.join(folder, "dsnet.ax"), "wb").write(b"module")
    check(run_launcher(prefix, env) and os.path.exists(os.path.join(folder, "dsnet.ax")),
          "with nothing new installed the program's modules stay")
    # A new program: the folder follows and the old program's modules go.
    with open(os.path.join(program, "quovanel"), "ab") as grown:
        grown.write(b"\0")
    os.remove(classes)
    check(run_launcher(prefix, env), "the launcher starts an updated program")
    check(filecmp.cmp(os.path.join(program, "quovanel"), os.path.join(folder, "quovanel"), shallow=False)
          and not os.path.exists(os.path.join(folder, "dsnet.ax")),
          "an updated program replaces the copy, and the modules of the old one go")
    check(os.path.exists(classes), "a registry that has lost the decoder module gets it again")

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
