#!/usr/bin/env python3
"""Checks the include structure of the sources under src, lib and tools.

Fails (exit 1, one line per fault) when
  - a file includes a folder above its own in the layer order below, or a
    front end includes the other (the command line and the GUI are peers);
  - a tool includes the GUI beyond the Qt helpers of a core layer, or such a
    helper includes a layer above its own or another GUI folder;
  - a Qt header is included outside the GUI folders;
  - headers include each other, directly or round a longer circle.

Usage: check_layers.py [ROOT]   (ROOT: the source tree, default: this repo)
"""

import re
import sys
from pathlib import Path

# Lowest first. A file may include its own layer and the ones before it.
CORE_LAYERS = ("util", "config", "netlane", "ftp", "cache", "session", "backup", "imaging", "ocr",
               "app", "filelist", "sync")
CLI = "cli"
GUI = "gui"
TOP = len(CORE_LAYERS)

# The Qt side of a core layer that is no part of the program's windows: the
# tools may share it, and it builds on its own layer and those below only.
QT_HELPERS = (("src", "imaging", "gui"),)

SCANNED = ("src", "lib", "tools")
# Where a quoted include is looked for, after the including file's own folder.
INCLUDE_ROOTS = ("src", "lib", "tools")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
HEADER_SUFFIXES = {".h", ".hpp"}

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# QtWidgets/QWidget, QString, and the Qt binding of Poppler.
QT_HEADER_RE = re.compile(r"^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*(\.h)?$|poppler[-/]qt\d)")


def is_gui_folder(rel):
    parts = rel.parts
    if parts[0] == "src":
        return len(parts) > 2 and (parts[1] == "ui" or parts[2] == "gui")
    return parts[:2] in (("lib", "foliant"), ("lib", "a11yguard"), ("tools", "viewlet"))


def is_qt_helper(rel):
    return tuple(rel.parts[:3]) in QT_HELPERS


def qt_helper_fault(source, target, target_layer):
    """Why a Qt helper may not include target, or None when it may."""
    own = CORE_LAYERS.index(source.parts[1])
    if target_layer[0] == TOP and target.parts[:3] != source.parts[:3]:
        return f"a Qt helper of {source.parts[1]} uses no other GUI folder"
    if target_layer[0] < TOP and target_layer[0] > own:
        return f"{target_layer[1]} is above {source.parts[1]}"
    return None


def layer_of(rel):
    """(rank, name) of a file under src; None for lib and tools."""
    parts = rel.parts
    if parts[0] != "src" or len(parts) < 3:
        return None
    if is_gui_folder(rel):
        return TOP, GUI
    if parts[1] == CLI:
        return TOP, CLI
    if parts[1] in CORE_LAYERS:
        return CORE_LAYERS.index(parts[1]), parts[1]
    return None


def layer_fault(source, target):
    """Why source may not include target, or None when it may."""
    if source.parts[0] == "lib" and target.parts[0] != "lib":
        return "a library includes nothing of the program"
    if source.parts[0] == "lib" and target.parts[:2] != source.parts[:2]:
        return "a library includes only its own folder"
    if target.parts[0] == "tools" and target.parts[:2] != source.parts[:2]:
        return "only the tool itself includes a tool's files"
    target_layer = layer_of(target)
    if target_layer is None:
        return None
    if source.parts[0] == "tools":
        if target_layer[0] == TOP and not is_qt_helper(target):
            return f"a tool includes no front end ({target_layer[1]})"
        return None
    if is_qt_helper(source):
        return qt_helper_fault(source, target, target_layer)
    source_layer = layer_of(source)
    if source_layer is None:
        return f"{target_layer[1]} is not a layer {source.parts[1]} may use"
    if target_layer[0] > source_layer[0]:
        return f"{target_layer[1]} is above {source_layer[1]}"
    if target_layer[0] == TOP and target_layer[1] != source_layer[1]:
        return f"{source_layer[1]} and {target_layer[1]} are separate front ends"
    return None


def read_includes(path):
    """[(line number, bracket, name)] of a file's #include lines."""
    found = []
    text = path.read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE_RE.match(line)
        if match:
            found.append((number, match.group(1), match.group(2)))
    return found


def resolve(root, rel, name):
    """The tree-relative path a quoted include names, or None when outside."""
    for base in (root / rel.parent, *(root / r for r in INCLUDE_ROOTS)):
        candidate = base / name
        if candidate.is_file():
            return candidate.resolve().relative_to(root.resolve())
    return None


def find_circles(edges):
    """Each circle of the graph once, as a list of nodes (Tarjan)."""
    index, low, stack, on_stack, circles = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        # Iterative: a deep include chain must not hit the recursion limit.
        work = [(node, iter(sorted(edges.get(node, ()))))]
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        while work:
            current, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                elif child in on_stack:
                    low[current] = min(low[current], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[current])
            if low[current] == index[current]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == current:
                        break
                if len(members) > 1 or current in edges.get(current, ()):
                    circles.append(sorted(members))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return circles


def check(root):
    root = Path(root)
    faults = []
    header_edges = {}
    for top in SCANNED:
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            rel = path.relative_to(root)
            for number, bracket, name in read_includes(path):
                where = f"{rel}:{number}: {name}"
                if QT_HEADER_RE.match(name):
                    if not is_gui_folder(rel):
                        faults.append(f"{where}: Qt header outside the GUI folders")
                    continue
                if bracket != '"':
                    continue
                target = resolve(root, rel, name)
                if target is None:
                    continue
                why = layer_fault(rel, target)
                if why:
                    faults.append(f"{where}: {why}")
                if rel.suffix in HEADER_SUFFIXES and target.suffix in HEADER_SUFFIXES:
                    header_edges.setdefault(rel, set()).add(target)
    for circle in find_circles(header_edges):
        faults.append("headers include each other: " + " <-> ".join(map(str, circle)))
    return faults


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parents[2]
    faults = check(root)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
