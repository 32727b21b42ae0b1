#!/usr/bin/env python3
"""The interface's texts and their catalogues: gathers every text marked with ui_text or ui_mark in the
program's sources with xgettext (the Japanese texts of the system are the source strings), and reads and
checks the translations of po/*.po.

  ui_texts.py pot [--root DIR]          writes po/pelora.pot and merges it into every po/*.po
  ui_texts.py check [--root DIR]        tells every marked text without a translation, and every text
                                        beyond ASCII that is not marked (exit status 1)
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

# The folders whose texts the window shows; tools/ and authoring/ are never shown by it.
SOURCE_FOLDERS = ['app', 'scenario', 'engine', 'video', 'sound', 'scene', 'state', 'platform']
KEYWORDS = ['ui_text', 'ui_mark']
DOMAIN = 'pelora'


def sources(root):
    found = []
    for folder in SOURCE_FOLDERS:
        for path in sorted((root / folder).rglob('*')):
            if path.suffix in ('.cpp', '.h'):
                found.append(path.relative_to(root).as_posix())
    return found


def extract(root, out):
    """Writes the template of the marked texts of the sources under `root` to `out`."""
    command = ['xgettext', '--from-code=UTF-8', '--language=C++', '--package-name=' + DOMAIN,
               '--msgid-bugs-address=https://github.com/pelora/pelora/issues', '--add-comments=TRANSLATORS:',
               '--sort-by-file', '--no-wrap', '-o', str(out)]
    command += ['--keyword=' + k for k in KEYWORDS]
    subprocess.run(command + sources(root), cwd=root, check=True)


def unquote(text):
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 't': '\t'}.get(m.group(1), m.group(1)), text)


def read_po(path):
    """The entries of a PO or POT file: a list of dicts with msgid, msgstr, flags and locations."""
    entries, entry, field = [], None, None

    def finish():
        if entry is not None and 'msgid' in entry:
            entries.append(entry)

    for line in pathlib.Path(path).read_text(encoding='utf-8').splitlines():
        line = line.strip()
        if not line:
            continue
        if (line.startswith('#') or line.startswith('msgid ')) and (
                entry is None or 'msgstr' in entry or entry['obsolete']):
            finish()
            entry = {'flags': set(), 'locations': [], 'obsolete': False}
        if line.startswith('#,'):
            entry['flags'].update(flag.strip() for flag in line[2:].split(','))
        elif line.startswith('#:'):
            entry['locations'] += line[2:].split()
        elif line.startswith('#~'):
            entry['obsolete'] = True
        elif line.startswith('#'):
            pass
        elif line.startswith('msgid '):
            field = 'msgid'
            entry['msgid'] = unquote(line[6:].strip()[1:-1])
        elif line.startswith('msgstr '):
            field = 'msgstr'
            entry['msgstr'] = unquote(line[7:].strip()[1:-1])
        elif line.startswith('"') and field is not None:
            entry[field] += unquote(line[1:-1])
    finish()
    return [e for e in entries if e['msgid'] != '' and not e['obsolete']]


# A string literal (with an optional encoding prefix), a character literal, or a comment, in source order.
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
# Said on the line of a literal that the window never shows as a text of its interface (a line on stderr).
NOT_SHOWN = 'not an interface text'


def unmarked_texts(root, marked):
    """The string literals of the sources with characters beyond ASCII (the system's texts are Japanese)
    that xgettext did not gather, as lines that say where each is: a text the window shows but that
    goes through neither ui_text nor ui_mark."""
    found = []
    for name in sources(root):
        text = (root / name).read_text(encoding='utf-8')
        lines = text.splitlines()
        for match in TOKEN.finditer(text):
            token = match.group(0)
            if not token.endswith('"') or all(ord(ch) <= 0x7E for ch in token):
                continue
            line = text.count('\n', 0, match.start()) + 1
            if NOT_SHOWN in lines[line - 1]:
                continue
            body = unquote(token[token.index('"') + 1:-1])
            if not any(body in msgid for msgid in marked):
                found.append(f'{name}:{line}: "{body}" is not marked: pass it through platform::ui_text (or '
                             f'mark a constant with platform::ui_mark), or say "// {NOT_SHOWN}" on its line')
    return found


def missing_translations(root, po):
    """The marked texts of the sources that `po` does not translate, as lines that say where each is."""
    with tempfile.TemporaryDirectory() as folder:
        pot = pathlib.Path(folder) / (DOMAIN + '.pot')
        extract(root, pot)
        wanted = read_po(pot)
    have = {e['msgid']: e for e in read_po(po)}
    problems = unmarked_texts(root, [e['msgid'] for e in wanted])
    for entry in wanted:
        where = ', '.join(entry['locations']) or '?'
        found = have.get(entry['msgid'])
        if found is None:
            problems.append(f'{where}: "{entry["msgid"]}" is not in {po.name}')
        elif found.get('msgstr', '') == '':
            problems.append(f'{where}: "{entry["msgid"]}" has an empty translation in {po.name}')
        elif 'fuzzy' in found['flags']:
            problems.append(f'{where}: "{entry["msgid"]}" is marked fuzzy in {po.name} (msgfmt leaves it out)')
        elif '&' in entry['msgid'] and '&' not in found['msgstr']:
            problems.append(f'{where}: "{entry["msgid"]}" has a mnemonic (&) that its translation '
                            f'"{found["msgstr"]}" in {po.name} lacks')
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('command', choices=['pot', 'check'])
    parser.add_argument('--root', default=pathlib.Path(__file__).resolve().parent.parent, type=pathlib.Path)
    args = parser.parse_args()
    root = args.root.resolve()
    catalogues = sorted((root / 'po').glob('*.po'))
    if args.command == 'pot':
        extract(root, root / 'po' / (DOMAIN + '.pot'))
        for po in catalogues:
            subprocess.run(['msgmerge', '--quiet', '--update', '--backup=none', '--no-wrap', str(po),
                            str(root / 'po' / (DOMAIN + '.pot'))], check=True)
        return 0
    status = 0
    for po in catalogues:
        problems = missing_translations(root, po)
        for problem in problems:
            print(problem)
        if problems:
            print(f'{po.relative_to(root)}: {len(problems)} texts of the window lack a mark or a translation: mark '
                  f'each, run scripts/ui_texts.py pot (which merges the new texts into every po/*.po), translate '
                  f'them there and remove their "#, fuzzy"')
            status = 1
    return status


if __name__ == '__main__':
    sys.exit(main())
