#!/usr/bin/python3
"""Checks the layering of the source tree; prints each breach and exits 1 on any.

- The program's libraries (one per folder: quovanel_FOLDER) link in one
  direction: their target_link_libraries form no cycle.
- A program file includes headers of its own folder, of the folders its
  library links, of platform/ and of the transport-stream core ts/ only.
- The layers below point down only: ts/ (the core) includes nothing of the
  tree but itself; filters/ (the carried filters) the core and platform/;
  platform/ the core, never the filters or the program.
- Program code includes no toolkit header (GTK, GDK, cairo, GLib, GStreamer,
  PulseAudio, X11), nor does the core.
- No two files include each other, directly or through others.
- No CMake file links through $<TARGET_NAME_IF_EXISTS:...>.

Usage: check-layering.py [SOURCE_ROOT]
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
PROGRAM = ["app", "settings", "si", "playback", "graph", "painting", "resources", "state"]
TOOLKIT = re.compile(r"#\s*include\s*<(gtk|gdk|gdk-pixbuf|cairo|glib|gio|gobject|gst|pulse|X11)[/.]")
QUOTED = re.compile(r'#\s*include\s*"([^"]+)"')
SOURCES = (".h", ".cpp")
# The layers under the program and the folders each may include.
LAYERS = {"ts": {"ts"}, "filters": {"filters", "ts", "platform"}, "platform": {"platform", "ts"}}
breaches = []


def source_files(folder):
    for directory, _, names in os.walk(os.path.join(ROOT, folder)):
        for name in sorted(names):
            if name.endswith(SOURCES):
                yield os.path.relpath(os.path.join(directory, name), ROOT)


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def linked_folders(folder):
    """The program folders whose libraries quovanel_FOLDER links."""
    text = read(os.path.join(folder, "CMakeLists.txt"))
    links = set()
    for call in re.finditer(r"target_link_libraries\(\s*quovanel_%s\b([^)]*)\)" % folder, text):
        links.update(name for name in re.findall(r"\bquovanel_(\w+)", call.group(1)) if name in PROGRAM)
    return links


def check_link_direction(links):
    state = {}

    def visit(folder, path):
        if state.get(folder) == "done":
            return
        if state.get(folder) == "open":
            breaches.append("libraries link in a cycle: " + " -> ".join(path + [folder]))
            return
        state[folder] = "open"
        for other in sorted(links[folder]):
            visit(other, path + [folder])
        state[folder] = "done"

    for folder in PROGRAM:
        visit(folder, [])


def check_includes(links):
    for folder in PROGRAM:
        allowed = links[folder] | {folder, "platform", "ts"}
        for path in source_files(folder):
            text = read(path)
            for header in QUOTED.findall(text):
                top = header.split("/")[0]
                if top not in allowed:
                    breaches.append("%s includes %s, but quovanel_%s does not link %s" % (path, header, folder, top))
            for match in TOOLKIT.finditer(text):
                breaches.append("%s includes the toolkit header %s" % (path, match.group(0)))
    for layer, allowed in LAYERS.items():
        for path in source_files(layer):
            text = read(path)
            for header in QUOTED.findall(text):
                top = header.split("/")[0]
                if top not in allowed and os.path.exists(os.path.join(ROOT, header)):
                    breaches.append("%s (%s) includes %s" % (path, layer, header))
            if layer == "ts":
                for match in TOOLKIT.finditer(text):
                    breaches.append("%s includes the toolkit header %s" % (path, match.group(0)))


def check_include_cycles():
    graph = {}
    for folder in PROGRAM + list(LAYERS) + ["tools"]:
        for path in source_files(folder):
            graph[path] = [h for h in QUOTED.findall(read(path)) if os.path.exists(os.path.join(ROOT, h))]
    state = {}

    def visit(path, trail):
        if state.get(path) == "done":
            return
        if state.get(path) == "open":
            breaches.append("include cycle: " + " -> ".join(trail[trail.index(path):] + [path]))
            return
        state[path] = "open"
        for header in graph.get(path, []):
            visit(header, trail + [path])
        state[path] = "done"

    for path in sorted(graph):
        visit(path, [])


def check_cmake():
    for directory, _, names in os.walk(ROOT):
        if os.path.relpath(directory, ROOT).split(os.sep)[0] in ("build", ".git"):
            continue
        for name in names:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                path = os.path.relpath(os.path.join(directory, name), ROOT)
                if "TARGET_NAME_IF_EXISTS" in read(path):
                    breaches.append("%s links through $<TARGET_NAME_IF_EXISTS:...>" % path)


links = {folder: linked_folders(folder) for folder in PROGRAM}
check_link_direction(links)
check_includes(links)
check_include_cycles()
check_cmake()
breaches = list(dict.fromkeys(breaches))
for breach in breaches:
    print(breach)
print("layering: %d breach(es)" % len(breaches))
sys.exit(1 if breaches else 0)
