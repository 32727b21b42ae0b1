#!/usr/bin/env python3
"""scripts/program_glyphs.py gathers the characters of the sources' string literals and of the catalogues'
translations (their msgstr lines and the lines that continue them), and not those of comments, of msgids
or of the catalogues' comments."""
import pathlib
import re
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / 'scripts' / 'program_glyphs.py'


def points(header):
    """The code points of the ranges of a generated header."""
    numbers = [int(n, 16) for n in re.findall(r'0x([0-9A-F]{4})', header)]
    out = set()
    for a, b in zip(numbers[0::2], numbers[1::2]):
        out.update(range(a, b + 1))
    return out


def main():
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        (folder / 'a.cpp').write_text('// ß in a comment\nconst char* t = "終了";\n', encoding='utf-8')
        (folder / 'en.po').write_text('# Ω in a comment\nmsgid "設定"\nmsgstr "Caf\u00e9 "\n"\u2713"\n\n'
                                      'msgid "x"\nmsgstr ""\n"\u00bf"\n', encoding='utf-8')
        out = folder / 'glyphs.h'
        subprocess.run([sys.executable, str(SCRIPT), '--out', str(out), '--catalogues', str(folder / 'en.po'), '--',
                        str(folder / 'a.cpp')], check=True)
        got = points(out.read_text(encoding='utf-8'))
    wanted = {ord(c) for c in '終了é✓¿'} | set(range(0x20, 0x7F))
    unwanted = {ord(c) for c in 'ßΩ設定'}
    failures = [f'U+{p:04X} {chr(p)} missing' for p in sorted(wanted - got)]
    failures += [f'U+{p:04X} {chr(p)} gathered from a comment or a msgid' for p in sorted(unwanted & got)]
    for failure in failures:
        print('program_glyphs_test:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
