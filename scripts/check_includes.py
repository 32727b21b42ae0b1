#!/usr/bin/env python3
"""The layers' include check: every #include of the product folders names a folder below it.

The build passes the folders and the libraries each one links (FOLDER=DEP,DEP,...), bottom first, as its
CMake calls declare them. A file may include its own folder and every folder its folder reaches through the
libraries it links; anything else runs upward (the other folder reaches this one) or outside the folder's
declared dependencies. Only platform/sdl/ may include SDL or Dear ImGui. Exits 1 on a fault, naming each.

  check_includes.py --root DIR [--generated NAME ...] [--plant FILE=LINE ...] FOLDER=DEPS ...

--plant adds a file of one line to the tree as read (the test of the check itself plants an upward one).
"""
import argparse
import pathlib
import re
import sys

# Folders of the tree that are no layer: they use the layers and are checked by building them.
USERS = {"tests", "bench", "fuzz", "demo", "scripts"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
WINDOW_LIBRARIES = re.compile(r"^(SDL2?/|SDL[_.]|imgui)")


def folder_of(path, folders):
    """The longest declared folder that holds `path`, or None."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def reach(folder, depends, seen=None):
    """Every folder that `folder` links, directly or through the libraries it links."""
    seen = set() if seen is None else seen
    for dep in depends.get(folder, []):
        if dep not in seen:
            seen.add(dep)
            reach(dep, depends, seen)
    return seen


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", required=True, type=pathlib.Path)
    parser.add_argument("--generated", action="append", default=[], help="a header the build writes")
    parser.add_argument("--plant", action="append", default=[], metavar="FILE=LINE")
    parser.add_argument("layers", nargs="+", metavar="FOLDER=DEPS")
    args = parser.parse_args()

    depends = {}
    for layer in args.layers:
        folder, _, deps = layer.partition("=")
        depends[folder] = [d for d in deps.split(",") if d]
    for folder, deps in depends.items():
        for dep in deps:
            if dep not in depends:
                print(f"{folder} links {dep}, which is no declared folder")
                return 1

    files = {}
    for path in sorted(args.root.rglob("*")):
        relative = path.relative_to(args.root).as_posix()
        top = relative.split("/")[0]
        if path.suffix not in (".cpp", ".h") or top in USERS or top.startswith(("build", ".")):
            continue
        files[relative] = path.read_text(encoding="utf-8", errors="replace").splitlines()
    for plant in args.plant:
        name, _, line = plant.partition("=")
        files[name] = [line]

    faults = []
    for relative, lines in files.items():
        folder = folder_of(relative, depends)
        if folder is None:
            faults.append(f"{relative}: in no declared folder (declare its folder's library in CMake)")
            continue
        allowed = reach(folder, depends) | {folder}
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"{relative}:{number}: includes {name}"
            if quote == "<":
                if WINDOW_LIBRARIES.match(name) and folder != "platform/sdl":
                    faults.append(f"{where}, which only platform/sdl/ may include")
                continue
            if "/" not in name:
                if name not in args.generated and not (args.root / relative).with_name(name).is_file():
                    faults.append(f"{where}, which is neither beside it nor a generated header")
                continue
            target = folder_of(name, depends)
            if target is None:
                faults.append(f"{where}, which is in no declared folder")
            elif target not in allowed:
                if folder in reach(target, depends):
                    faults.append(f"{where}, which runs upward ({target} is above {folder})")
                else:
                    faults.append(f"{where}, outside what {folder} links ({', '.join(sorted(allowed))})")

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) out of the layers' order")
        return 1
    print(f"{len(files)} files of {len(depends)} folders: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
