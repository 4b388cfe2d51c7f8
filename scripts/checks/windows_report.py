#!/usr/bin/env python3
"""Holds the simulated console to a report of the check kit (tests/kit), run on a Windows
machine or under Wine: scripts/checks/windows_report.sh runs it.

    windows_report.py REPORT.zip --host-build DIR [--host NAME]

For each console the report holds (its folder: console_window, terminal or wine):
- the differential transcript against the same seeds made by differential_host acting the
  matching console (Windows' console window: conhost_win10 before build 22000, conhost from
  it; Windows Terminal: pseudo_console; Wine's console: wine8; --host takes another), with
  the largest window that console's monitor allows, compared call by call by
  tests/differential/compare.py with that console's known differences; the first call where
  they part is named for each seed;
- each console contract outcome against console_contract_host acting that console: the
  same checks, in the same order, must end alike (passed the same way, or failed alike);
  the one known difference is Wine's: where a check states Windows' outcome and the
  documented one, Wine 8 takes the documented one and the simulation acting it Windows';
- the end-to-end results, each failure with the screen the driver read (and, for Windows
  Terminal, its pictures); cases the kit could not run in its time are listed, not counted as
  differences.
The last lines say whether the simulation matched that machine; the exit status is 0 when it
did, 1 when it did not, 2 when the report cannot be read.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KINDS = {
    'console_window': "Windows' console window",
    'terminal': 'Windows Terminal',
    'wine': "Wine's console",
}


def facts(path):
    """The "name: value" lines of a text file, as a dict (the first of each name)."""
    out = {}
    try:
        text = open(path, encoding='latin-1').read()
    except OSError:
        return out
    for line in text.replace('\r', '').split('\n'):
        name, sep, value = line.partition(': ')
        if sep and name not in out:
            out[name] = value
    return out


def lines_of(path):
    try:
        return open(path, encoding='latin-1').read().replace('\r', '').split('\n')
    except OSError:
        return None


def matching_host(kind, machine):
    if kind == 'wine':
        return 'wine8'
    if kind == 'terminal':
        return 'pseudo_console'
    try:
        build = int(machine.get('windows build', '0'))
    except ValueError:
        build = 0
    return 'conhost' if build >= 22000 else 'conhost_win10'


# ---------------------------------------------------------------- the differential program

def transcript_run(path):
    """(first seed, seeds, calls) of a transcript: its seeds and the last call number seen."""
    seeds, calls = [], 0
    for line in lines_of(path) or []:
        if line.startswith('seed '):
            seeds.append(int(line.split()[1]))
        else:
            m = re.match(r'^(\d+) ', line)
            if m and seeds:
                calls = max(calls, int(m.group(1)))
    if not seeds:
        return None
    return min(seeds), max(seeds) - min(seeds) + 1, calls


def check_differential(folder, host, largest, build_dir, work, out):
    console = os.path.join(folder, 'differential.txt')
    run = transcript_run(console)
    if run is None:
        out.append('  differential: no transcript, or one without a seed: DIFFERENT (nothing to hold the '
                   'simulation to)')
        return False, 'no transcript'
    first, seeds, calls = run
    simulation = os.path.join(work, os.path.basename(folder) + '-simulation.txt')
    options = ['--host', host]
    if host.startswith('conhost') and largest:
        options += ['--largest', largest]
    command = [os.path.join(build_dir, 'differential_host')] + options + [str(first), str(seeds), str(calls),
                                                                         simulation]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        out.append(f'  differential: the simulation side failed: {done.stderr.strip()[:300]}')
        return False, 'the simulation side failed'
    replay = (f'{build_dir}/differential_host {" ".join(options)} {{first}} 1 {{calls}} '
              f'<transcript> (the simulation side of one seed up to a call)')
    compared = subprocess.run([sys.executable, os.path.join(REPO, 'tests/differential/compare.py'),
                               '--simulation', simulation, '--console', console, '--host', host,
                               '--first', str(first), '--seeds', str(seeds), '--calls', str(calls),
                               '--replay', replay], capture_output=True, text=True)
    report = compared.stdout.strip().split('\n')
    out.append(f'  differential: seeds {first} to {first + seeds - 1} of {calls} calls, against the '
               f'simulation acting {host}' + (f' (largest window {largest})' if options[2:] else ''))
    for line in report[:-1]:
        out.append('    ' + line)
    last = report[-1] if report else ''
    m = re.match(r'^(\d+) passed, (\d+) failed$', last)
    if not m:
        out.append(f'    the comparer said: {last or compared.stderr.strip()[:300]}')
        return False, 'not compared'
    passed, failed = int(m.group(1)), int(m.group(2))
    firsts = [re.sub(r'^FAIL ', '', line).split(':')[0] for line in report if line.startswith('FAIL seed')]
    return failed == 0, (f'{passed} of {passed + failed} seeds alike' +
                         (f'; first parting: {", ".join(firsts)}' if firsts else ''))


# ---------------------------------------------------------------- the console contract

VARIANTS = (' (Windows 10/11)', ' (documentation, Wine 8)')


def outcome(line):
    """(kind, name or text, variant) of a contract line."""
    if line.startswith('PASS '):
        text = line[5:]
        for v in VARIANTS:
            if text.endswith(v):
                return 'PASS', text[:-len(v)], v.strip(' ()')
        return 'PASS', text, ''
    if line.startswith('FAIL '):
        return 'FAIL', line[5:], ''
    return None


def check_contract(folder, host, build_dir, out):
    seen = lines_of(os.path.join(folder, 'contract.txt'))
    if seen is None:
        out.append('  console contract: no report: DIFFERENT (nothing to hold the simulation to)')
        return False, 'no report'
    done = subprocess.run([os.path.join(build_dir, 'console_contract_host'), '--host', host],
                          capture_output=True, text=True)
    simulated = done.stdout.split('\n')
    mine = [outcome(l) for l in seen if outcome(l)]
    theirs = [outcome(l) for l in simulated if outcome(l)]
    differences, known = [], []
    for i in range(max(len(mine), len(theirs))):
        m = mine[i] if i < len(mine) else None
        t = theirs[i] if i < len(theirs) else None
        if m == t:
            continue
        name = (t or m)[1]
        if m and t and m[0] == t[0] == 'PASS' and m[1] == t[1] and host == 'wine8' \
                and m[2] == 'documentation, Wine 8' and t[2] == 'Windows 10/11':
            known.append(name)
            continue
        describe = lambda o: ('(none)' if o is None else
                              f'PASS ({o[2]})' if o[0] == 'PASS' and o[2] else
                              'PASS' if o[0] == 'PASS' else f'FAIL: {o[1]}')
        differences.append(f'    check {i + 1} "{name}": here {describe(m)}; simulation acting {host} '
                           f'{describe(t)}')
    complete = any(l.startswith('done failures=') for l in seen)
    out.append(f'  console contract: {len(mine)} checks, against the simulation acting {host} '
               f'({len(theirs)} checks)' + ('' if complete else '; the report has no end line'))
    for name in known:
        out.append(f'    known: "{name}": Wine 8 takes the documented outcome, the simulation '
                   f'acting it Windows\'')
    out.extend(differences)
    if differences:
        out.append(f'    {len(differences)} outcome(s) differ')
    ok = not differences and complete and bool(mine)
    summary = f'{len(mine) - len(differences)} of {len(mine)} outcomes as the simulation'
    if differences:
        first = re.search(r'"(.*?)"', differences[0]).group(1)
        summary += f'; first differing: "{first}"'
    return ok, summary


# ---------------------------------------------------------------- the end-to-end cases

def check_cases(folder, out):
    lines = lines_of(os.path.join(folder, 'e2e.txt'))
    if lines is None:
        out.append('  end to end: no results: DIFFERENT')
        return False, 'no results'
    counts = {'PASS': 0, 'FAIL': 0, 'SKIP': 0, 'NOTRUN': 0}
    failures, others = [], []
    for line in lines:
        kind = line.split(' ', 1)[0]
        if kind in counts:
            counts[kind] += 1
        if kind == 'FAIL':
            failures.append(line)
        elif kind in ('SKIP', 'NOTRUN', 'RETRY'):
            others.append(line)
    out.append(f'  end to end: {counts["PASS"]} passed, {counts["FAIL"]} failed, {counts["SKIP"]} skipped'
               + (f', {counts["NOTRUN"]} not run' if counts['NOTRUN'] else ''))
    for line in others:
        out.append('    ' + line)
    for line in failures:
        out.append('    ' + line)
        name = line.split(' ')[1]
        result = lines_of(os.path.join(folder, 'cases', name + '.txt')) or []
        for r in result:
            if r and not r.startswith('ok '):
                out.append('      ' + r)
        pictures = os.path.join(folder, 'pictures', name)
        if os.path.isdir(pictures):
            for p in sorted(os.listdir(pictures)):
                out.append(f'      picture: {os.path.relpath(os.path.join(pictures, p), os.path.dirname(folder))}')
    ok = counts['FAIL'] == 0 and counts['PASS'] > 0
    summary = f'{counts["PASS"]} passed, {counts["FAIL"]} failed, {counts["SKIP"]} skipped'
    if counts['NOTRUN']:
        summary += f', {counts["NOTRUN"]} not run (the report is incomplete there)'
    if failures:
        summary += f'; first failed: {failures[0].split(" ")[1]}'
    return ok, summary


# ---------------------------------------------------------------- the report

def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('report')
    p.add_argument('--host-build', required=True)
    p.add_argument('--host', help='the console the simulation acts, for every console of the report')
    args = p.parse_args()

    try:
        archive = zipfile.ZipFile(args.report)
    except (OSError, zipfile.BadZipFile) as e:
        print(f'windows_report: cannot read {args.report}: {e}')
        return 2
    with tempfile.TemporaryDirectory(prefix='brindlex-report.') as work:
        report = os.path.join(work, 'report')
        for member in archive.infolist():
            target = os.path.realpath(os.path.join(report, member.filename))
            if not target.startswith(os.path.realpath(report) + os.sep):
                print(f'windows_report: {member.filename} would land outside the report; not read')
                return 2
        archive.extractall(report)
        machine = facts(os.path.join(report, 'machine.txt'))
        if not machine:
            print(f'windows_report: {args.report} holds no machine.txt: not a report of the check kit')
            return 2
        commit = subprocess.run(['git', '-C', REPO, 'rev-parse', 'HEAD'], capture_output=True,
                                text=True).stdout.strip()
        print(f'report: {os.path.basename(args.report)}')
        kit_commit = machine.get('kit commit', 'unknown')
        same = 'the same as this checkout' if kit_commit == commit else \
            f'this checkout is at {commit or "no commit"}: where the programs differ, so may the transcripts'
        print(f'kit: {machine.get("kit version", "unknown")}, commit {kit_commit} ({same})')
        if machine.get('wine', 'no') != 'no':
            print(f'machine: Wine {machine["wine"]} (as Windows {machine.get("windows version", "?")}); '
                  f'{machine.get("consoles", "")}')
        else:
            print(f'machine: {machine.get("windows", "?")}, version {machine.get("windows version", "?")}, '
                  f'{machine.get("registry DisplayVersion", "")} {machine.get("registry EditionID", "")}')
        print(f'the kit took {machine.get("took", "?")}')
        kinds = [k for k in KINDS if os.path.isdir(os.path.join(report, k))]
        if not kinds:
            print('no console in the report')
        verdicts = []
        for kind in kinds:
            folder = os.path.join(report, kind)
            console = facts(os.path.join(folder, 'console.txt'))
            host = args.host or matching_host(kind, machine)
            out = []
            who = console.get('started by', '?').rsplit('\\', 1)[-1]
            version = console.get('windows terminal version') or console.get('its file version', '')
            if kind == 'wine':
                who, version = "Wine's console host", machine.get('wine', '')
            print(f'\n== {kind}: {KINDS[kind]}, hosted by {who} {version}; simulated as {host}')
            print(f'  console: window class {console.get("console window class", "?")}, buffer '
                  f'{console.get("buffer", "?")}, window {console.get("window", "?")}, largest window '
                  f'{console.get("largest window", "?")}, code pages {console.get("input code page", "?")}/'
                  f'{console.get("output code page", "?")}, font {console.get("font", "?")}')
            largest = console.get('largest window', '')
            largest = largest if re.match(r'^\d+x\d+$', largest) else ''
            results = [('differential', check_differential(folder, host, largest, args.host_build, work, out)),
                       ('contract', check_contract(folder, host, args.host_build, out)),
                       ('end to end', check_cases(folder, out))]
            print('\n'.join(out))
            verdicts.append((kind, host, results))
        print('\n== verdict')
        matched = bool(verdicts)
        for kind, host, results in verdicts:
            ok = all(r[1][0] for r in results)
            matched = matched and ok
            print(f'{kind} as {host}: {"matched" if ok else "DIFFERENT"}: ' +
                  '; '.join(f'{name} {"alike" if r[0] else "DIFFERENT"} ({r[1]})' for name, r in results))
        where = (f'Wine {machine.get("wine")}' if machine.get('wine', 'no') != 'no'
                 else f'{machine.get("windows", "Windows")} {machine.get("windows version", "")}')
        if matched:
            print(f'the simulation matched this machine ({where})')
        else:
            print(f'the simulation did NOT match this machine ({where}): each difference above is a fault '
                  f'of the simulation or of the launcher, to mend with a test')
        return 0 if matched else 1


if __name__ == '__main__':
    sys.exit(main())
