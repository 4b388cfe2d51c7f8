#!/usr/bin/env python3
"""Checks that what README.md and docs/*.md point at exists.

  python3 scripts/checks/docs.py

- Every relative link, [text](target) or ![text](target), names a file or
  folder, taken from the page's own folder; a #anchor after it (or alone)
  names a heading of that page, as GitHub makes anchors from headings.
- Every path named in backticks, inline or in a fenced block (one word of
  it, for a command), exists: a word with a "/" inside it from the
  repository's root; a folder's name alone ("e2e/") or a file's name alone
  with a source extension ("driver.cpp") as the name of a folder or file in
  git somewhere in the repository.

Left out, as things that are made or stand for something else:
- build outputs: paths under build/, dist/ and game/ (the folders the build,
  the release and scripts/run.sh make), and the three files the build or
  the release writes, site_url.h, README.txt and BUILDINFO.txt;
- placeholders and what is not a path of this repository: words holding
  one of < > * { } $ = % ? @ : or "...", words starting with / ~ - or $
  (system paths, home folders, options), addresses (://), and path/to/...

Prints one PASS or FAIL line; a FAIL line is followed by one line per
missing target: the page, its line and what was not found.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUTPUT_ROOTS = ('build', 'dist', 'game')
OUTPUT_NAMES = {'site_url.h', 'README.txt', 'BUILDINFO.txt'}
SOURCE_EXTENSIONS = ('.sh', '.py', '.cpp', '.h', '.cmake', '.md', '.in', '.json', '.ico', '.png',
                     '.txt')
NOT_PATH = re.compile(r'[<>*{}$=%?@:]|\.\.\.|^[/~$-]')
LINK = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)\)')
CODE_SPAN = re.compile(r'(`+)(.+?)\1')


def anchor(heading):
    """GitHub's anchor of a heading: lower case, punctuation dropped, blanks to '-'."""
    text = re.sub(r'[^\w\- ]', '', heading.strip().lower())
    return text.replace(' ', '-')


def anchors(path):
    found = set()
    in_fence = False
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('```'):
                in_fence = not in_fence
            elif not in_fence and line.startswith('#'):
                found.add(anchor(line.lstrip('#')))
    return found


def path_words(text):
    """The words of a code span or a command that name a path here."""
    for word in text.split():
        word = word.strip('\'"(),;')
        if (not word or NOT_PATH.search(word) or word.startswith('path/to/')
                or re.fullmatch(r'\.\w+', word)):
            continue
        if '/' in word:
            if word.split('/')[0] not in OUTPUT_ROOTS:
                yield word
        elif word.endswith(SOURCE_EXTENSIONS) and word not in OUTPUT_NAMES:
            yield word


def main():
    os.chdir(ROOT)
    pages = ['README.md'] + sorted(
        os.path.join('docs', n) for n in os.listdir('docs') if n.endswith('.md'))
    tracked = subprocess.run(['git', 'ls-files', '--cached', '--others', '--exclude-standard'],
                             capture_output=True, text=True, check=True).stdout.split('\n')
    names = {os.path.basename(p) for p in tracked if p}
    folders = {part + '/' for p in tracked for part in p.split('/')[:-1]}
    missing = []
    links = paths = 0
    for page in pages:
        folder = os.path.dirname(page)
        in_fence = False
        with open(page, encoding='utf-8') as f:
            lines = f.read().split('\n')
        for number, line in enumerate(lines, 1):
            where = f'{page}:{number}'
            if line.startswith('```'):
                in_fence = not in_fence
                continue
            if in_fence:
                spans = [line]
            else:
                spans = [m.group(2) for m in CODE_SPAN.finditer(line)]
                for m in LINK.finditer(CODE_SPAN.sub('', line)):
                    target = m.group(1)
                    if re.match(r'[a-z]+:', target):
                        continue
                    links += 1
                    file, _, mark = target.partition('#')
                    full = os.path.normpath(os.path.join(folder, file)) if file else page
                    if not os.path.exists(full):
                        missing.append(f'{where}: link {target}: no {full}')
                    elif mark and full.endswith('.md') and mark not in anchors(full):
                        missing.append(f'{where}: link {target}: no heading #{mark} in {full}')
            for span in spans:
                for word in path_words(span):
                    paths += 1
                    if re.fullmatch(r'[^/]+/', word):
                        if word not in folders:
                            missing.append(f'{where}: `{word}` is the name of no folder in the repository')
                    elif '/' in word:
                        if not os.path.exists(word.rstrip('/')):
                            missing.append(f'{where}: `{word}` does not exist')
                    elif word not in names:
                        missing.append(f'{where}: `{word}` is the name of no file in the repository')
    if missing:
        print(f'FAIL docs: {len(missing)} of {links} links and {paths} paths in '
              f'{len(pages)} pages point at nothing:')
        for m in missing:
            print(f'  {m}')
        return 1
    print(f'PASS docs: {links} links and {paths} paths in {len(pages)} pages exist')
    return 0


if __name__ == '__main__':
    sys.exit(main())
