#!/usr/bin/env python3
"""The README's table of which directive and extended sub-kind the demo show uses where, made from
`pelora-tool disasm` of both editions' files, so it always says what the built show really holds.

    demo_coverage.py TOOL DEMO_DIR OPCODES_CPP            prints the table
    demo_coverage.py TOOL DEMO_DIR OPCODES_CPP --check README.md
                                                     fails when the README's table is not that table,
                                                     or when the show leaves a directive unused
"""
import re
import subprocess
import sys

BEGIN = "<!-- demo coverage: made by scripts/demo_coverage.py -->"
END = "<!-- end of demo coverage -->"
SCENES = {0: "title", 2: "walk", 3: "finale"}


def uses(tool, path, remix):
    """(name, scene position, program offset) of every directive in the file's programs."""
    args = [tool, "disasm", path] + (["--remix"] if remix else [])
    text = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    found, scene = [], None
    for line in text.splitlines():
        if line.startswith(".scene"):
            scene = int(line.split()[1])
            continue
        m = re.match(r"([0-9A-F]{4}): (\S+)(.*)", line)
        if not m or scene is None:
            continue
        offset, word, rest = m.group(1), m.group(2), m.group(3)
        if word == "bytes":
            if "doubled prefix" in rest:
                found.append(("(doubled prefix)", scene, offset))
            elif "no directive" in rest:
                found.append(("(opcode without a directive)", scene, offset))
            continue
        if word == "Extended":
            found.append(("Extended " + rest.split()[1], scene, offset))
        else:
            found.append((word.split("=")[0] + ("=" + word.split("=")[1] if "=" in word else ""), scene, offset))
    return found


def table(tool, demo_dir, opcodes_cpp):
    source = open(opcodes_cpp, encoding="utf-8").read()
    directives = re.findall(r'\{0x([0-9A-F]{2}), "(\w+)"', source)
    sub_kinds = re.findall(r'\{(\d+), "(\w+)", \{', source)
    rows = []
    names = [(f"0x{code}", name) for code, name in directives if name != "Extended"]
    names.insert([n for _, n in names].index("PlayTrack"), ("0x19", "SetColours=0x19"))
    names += [(f"0x02 {kind}", "Extended " + name) for kind, name in sub_kinds]
    names += [("0x02 other", "Extended (other)"), ("0x80", "(doubled prefix)"), ("others", "(opcode without a directive)")]
    editions = [uses(tool, f"{demo_dir}/DEMO.DAT", False), uses(tool, f"{demo_dir}/DEMO_R.DAT", True)]
    named_subs = {"Extended " + n for _, n in sub_kinds}
    for e in editions:
        for i, (name, scene, offset) in enumerate(e):
            if name.startswith("Extended ") and name not in named_subs:
                e[i] = ("Extended (other)", scene, offset)
    seen = set()
    for code, name in names:
        if name in seen:
            continue
        seen.add(name)
        cells = []
        for e in editions:
            places = [f"{SCENES.get(s, s)} {o}" for n, s, o in e if n == name]
            cells.append(", ".join(places[:4]) + (f" (+{len(places) - 4})" if len(places) > 4 else "") or "-")
        rows.append(f"| `{name}` | {code} | {cells[0]} | {cells[1]} |")
    head = ["| directive | opcode | DEMO.DAT: scene and offset | DEMO_R.DAT (later edition) |", "|---|---|---|---|"]
    return "\n".join([BEGIN] + head + rows + [END])


def main():
    if len(sys.argv) not in (4, 6):
        sys.exit(__doc__)
    made = table(*sys.argv[1:4])
    if len(sys.argv) == 4:
        print(made)
        return
    unused = [row.split("`")[1] for row in made.splitlines() if row.startswith("| `") and " | - |" in row]
    if unused:
        sys.exit("the demo show does not use: " + ", ".join(unused))
    readme = open(sys.argv[5], encoding="utf-8").read()
    start, end = readme.find(BEGIN), readme.find(END)
    if start < 0 or end < 0 or readme[start:end + len(END)] != made:
        sys.exit(f"{sys.argv[5]}: the demo coverage table is not what the built demo holds; put in:\n{made}")


if __name__ == "__main__":
    main()
