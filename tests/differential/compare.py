#!/usr/bin/env python3
"""Compares the transcripts of the differential check (tests/differential/differential.cpp):
the simulation's and a real console's, call by call, and names the first call of each seed
where they part.

    compare.py --simulation FILE... --console FILE... --first N --seeds N --calls N
               [--host NAME] [--calls-dir DIR] [--replay COMMAND] [--cells]

Several files a side are read as one transcript (a side that ended early is run again from
the next seed into a file of its own). For each seed: PASS when every call's result and the
state after it agree, or differ only in a known case's fields (the cases of the table that
the transcripts carry, "tolerate" lines, which must be the same on both sides); FAIL at the
first call where they differ otherwise, or when a side has no complete record of the seed.
A "follow" case (the simulation does what Wine does, Windows' rule not being known) tolerates
nothing, not even with --explore; a failure in one names it.
--host names the console that the simulation acted (wine8, the default, conhost_win10,
conhost or pseudo_console): each has its own known differences (KNOWN below).
Passing seeds in a row are reported as one PASS line; the last line is "N passed, N failed",
counting seeds.

A FAIL says the seed, the call and its arguments, the known cases it falls in, the fields
that differ with both values, both whole lines and the state before the call, the command
that replays the seed up to the call (--replay, with {first} and {calls} filled in), and
the seed's calls up to it: the last ones in the message, all of them in
DIR/seed-<n>-calls.txt with --calls-dir.

With --cells the transcripts are a replay with dumps of the buffer (the program's fifth
argument): only the cells that differ after the failing call are reported.
"""
import argparse
import os
import sys


# The fields that setting things again after a known case cannot bring back
# (the maximum window of a buffer larger than the terminal), which may still
# differ on the line that follows.
LASTING = {'max'}

# The known differences of each console the simulation acts, as the kinds of
# the transcripts' table whose fields may differ. Wine 8's console differs
# from Windows' where the table says "tolerate", and there the simulation
# does what Windows does; a console of Windows itself is held to every field:
# none of its differences is known (a report from Windows that shows one is
# a fault of the simulation, to mend with a test).
KNOWN = {'wine8': ('tolerate',), 'conhost_win10': (), 'conhost': (), 'pseudo_console': ()}


class Entry:
    """One line of a seed: a call (or, for rejoin, the state set again after one)."""

    def __init__(self, text):
        self.text = text
        head, _, state = text.partition(' || ')
        call, sep, result = head.partition(' =>')
        self.rejoin = False
        if not sep:
            # "<k>+ <what was set again>"
            first, _, rest = call.partition(' ')
            self.number = int(first.rstrip('+'))
            self.rejoin = first.endswith('+')
            self.cases = ''
            self.call = rest
            result = ''
        else:
            first, _, rest = call.partition(' ')
            self.number = int(first)
            self.cases, _, self.call = rest.partition(' ')
        # (part, name) -> value: the result's fields and the state's, kept
        # apart (both have an attribute and a maximum window size).
        self.fields = {}
        for part, text in (('result', result), ('state', state)):
            for token in text.split():
                name, _, value = token.partition('=')
                self.fields[(part, name)] = value
        self.result = result.strip()
        self.state = state.strip()
        self.dump = []

    def key(self):
        return (self.number, self.rejoin)


class Transcript:
    def __init__(self):
        self.host = None
        self.cases = {}  # case -> (kind: tolerate, follow, found or avoid; fields; reason)
        self.seeds = {}  # seed -> list of Entry
        self.complete = set()
        self.done = False

    def read(self, path):
        seed = None
        try:
            lines = open(path, encoding='latin-1').read().split('\n')
        except OSError as e:
            print(f'compare: cannot read {path}: {e}')
            return
        for line in lines:
            if not line:
                continue
            if line.startswith('differential '):
                self.host = line.split(' ', 1)[1]
            elif line.split(' ', 1)[0] in ('tolerate', 'follow', 'found', 'avoid'):
                kind, name, fields, reason = line.split(' ', 3)
                self.cases[name] = (kind, set() if fields == '-' else set(fields.split(',')), reason)
            elif line.startswith('seed '):
                seed = int(line.split()[1])
                self.seeds[seed] = []
                self.complete.discard(seed)
            elif line.startswith('end '):
                self.complete.add(int(line.split()[1]))
                seed = None
            elif line == 'done':
                self.done = True
            elif line.startswith('dump '):
                if seed is not None and self.seeds[seed]:
                    self.seeds[seed][-1].dump.append(line)
            elif seed is not None:
                try:
                    self.seeds[seed].append(Entry(line))
                except ValueError:
                    pass  # a line cut short where the side ended


def read_side(paths):
    t = Transcript()
    for p in paths:
        t.read(p)
    return t


def differing(a, b):
    """The fields that differ, as (part, name)."""
    keys = sorted(set(a.fields) | set(b.fields))
    return [k for k in keys if a.fields.get(k) != b.fields.get(k)]


def field_name(key):
    part, name = key
    return f'{name} (result)' if part == 'result' and name in ('attr', 'max') else name


def case_names(entry):
    return [] if entry.cases in ('', '-') else entry.cases.split(',')


def allowed_fields(entry, cases, kinds):
    """The fields that the entry's cases of the given kinds let differ."""
    allowed = set()
    for name in case_names(entry):
        kind, fields, _ = cases.get(name, ('', set(), ''))
        if kind in kinds:
            allowed |= fields
    return allowed


def calls_up_to(entries, number):
    return [f'{e.number} {e.call}' for e in entries if not e.rejoin and e.number <= number]


def cell_differences(a, b, limit=24):
    """The cells that differ between two dumps of the buffer, as lines."""
    rows_a = {int(d.split()[1]): d.split()[2:] for d in a.dump}
    rows_b = {int(d.split()[1]): d.split()[2:] for d in b.dump}
    out = []
    total = 0
    for y in sorted(set(rows_a) | set(rows_b)):
        ra = rows_a.get(y, ['', ''])
        rb = rows_b.get(y, ['', ''])
        chars_a, attrs_a = (ra + [''])[0], (ra + ['', ''])[1]
        chars_b, attrs_b = (rb + [''])[0], (rb + ['', ''])[1]
        width = max(len(chars_a), len(chars_b)) // 2
        for x in range(width):
            ca, cb = chars_a[2 * x:2 * x + 2], chars_b[2 * x:2 * x + 2]
            aa, ab = attrs_a[4 * x:4 * x + 4], attrs_b[4 * x:4 * x + 4]
            if ca != cb or aa != ab:
                total += 1
                if len(out) < limit:
                    out.append(f'({x},{y}) simulation {show_char(ca)}/{aa or "-"}, '
                               f'console {show_char(cb)}/{ab or "-"}')
    if total > limit:
        out.append(f'... {total} cells in all')
    return out, total


def show_char(hex_pair):
    if not hex_pair:
        return '-'
    v = int(hex_pair, 16)
    return repr(chr(v)) if 0x20 <= v < 0x7F else f'\\x{hex_pair}'


def report_failure(seed, i, sim, con, why, args, notes=()):
    entries = sim.seeds[seed]
    a = entries[i]
    b = con.seeds[seed][i]
    out = []
    if a.rejoin:
        out.append(f'FAIL seed {seed} call {a.number}, after setting again ({a.call}) '
                   f'[known cases: {a.cases or "-"}]: {why}')
    else:
        out.append(f'FAIL seed {seed} call {a.number}: {a.call} [known cases: {a.cases or "-"}]: {why}')
    out.extend(notes)
    for key in differing(a, b):
        out.append(f'  {field_name(key)}: simulation {a.fields.get(key, "(none)")}, '
                   f'console {b.fields.get(key, "(none)")}')
    out.append(f'  simulation: {a.result} || {a.state}')
    out.append(f'  console:    {b.result} || {b.state}')
    if i > 0:
        out.append(f'  state before: {entries[i - 1].state}')
    if args.replay:
        out.append('  replay: ' + args.replay.format(first=seed, calls=a.number))
    calls = calls_up_to(entries, a.number)
    if args.calls_dir:
        os.makedirs(args.calls_dir, exist_ok=True)
        path = os.path.join(args.calls_dir, f'seed-{seed}-calls.txt')
        with open(path, 'w', encoding='latin-1') as f:
            f.write(f'# seed {seed}: the calls up to the first difference, call {a.number}\n')
            f.write('\n'.join([entries[0].call] + calls[1:]) + '\n')
        out.append(f'  the seed\'s {len(calls) - 1} calls up to it: {path}; the last ones:')
    else:
        out.append('  the seed\'s last calls up to it:')
    for c in calls[-8:]:
        out.append('    ' + c)
    return out


def compare_seed(seed, sim, con, args, met):
    """None when the seed passes, else the lines of its FAIL message."""
    if seed not in sim.complete or seed not in con.complete:
        sides = [n for n, t in (('simulation', sim), ('console', con)) if seed not in t.complete]
        last = []
        for name, t in (('simulation', sim), ('console', con)):
            entries = t.seeds.get(seed, [])
            if seed not in t.complete:
                if entries:
                    e = entries[-1]
                    last.append(f'  {name} ended after call {e.number}: {e.call}')
                else:
                    last.append(f'  {name} has no record of the seed')
        # What the record there is says first, if the two part before the end.
        partial = compare_entries(seed, sim, con, args, met, partial=True)
        msg = [f'FAIL seed {seed}: no complete record from the {" and ".join(sides)}'] + last
        if partial:
            msg += ['  before that:'] + ['  ' + m for m in partial]
        if args.replay:
            msg.append('  replay: ' + args.replay.format(first=seed, calls=args.calls))
        return msg
    return compare_entries(seed, sim, con, args, met)


def compare_entries(seed, sim, con, args, met, partial=False):
    a_list = sim.seeds.get(seed, [])
    b_list = con.seeds.get(seed, [])
    for i in range(min(len(a_list), len(b_list))):
        a, b = a_list[i], b_list[i]
        if a.rejoin and i > 0:
            # What setting again cannot bring back may differ after it too.
            a.cases = a_list[i - 1].cases
            b.cases = b_list[i - 1].cases
        if a.key() != b.key() or a.call != b.call or a.cases != b.cases:
            return report_failure(seed, i, sim, con,
                                  'the two sides made different calls (not the same program?)', args)
        diff = differing(a, b)
        if not diff:
            continue
        if args.cells:
            # Only the failing call, the last one made.
            if a.number == args.calls and not a.rejoin:
                lines, total = cell_differences(a, b)
                if total:
                    return [f'cells that differ after call {a.number}:'] + ['  ' + l for l in lines]
            continue
        allowed = allowed_fields(a, sim.cases, args.tolerated)
        if a.rejoin:
            allowed &= LASTING
        unexplained = [d for d in diff if d[1] not in allowed]
        if unexplained:
            why = 'differs in ' + ', '.join(field_name(d) for d in (unexplained or diff))
            if allowed:
                why += f' (the known cases allow {",".join(sorted(allowed))})'
            # The found cases that would explain the difference, named.
            notes = []
            found = allowed_fields(a, sim.cases, ('found',))
            if found and all(d[1] in found | allowed for d in diff):
                why += '; a difference this check found, not yet confirmed'
                for n in case_names(a):
                    kind, fields, reason = sim.cases.get(n, ('', set(), ''))
                    if kind == 'found' and any(d[1] in fields for d in unexplained):
                        notes.append(f'  {n}: {reason}')
            # The follow cases: the simulation should do what Wine does there.
            for n in case_names(a):
                kind, fields, reason = sim.cases.get(n, ('', set(), ''))
                if kind == 'follow' and any(d[1] in fields for d in unexplained):
                    notes.append(f'  {n} (the simulation follows Wine 8 here): {reason}')
            return report_failure(seed, i, sim, con, why, args, notes)
        for case in case_names(a) if not a.rejoin else []:
            if not any(d[1] in sim.cases.get(case, ('', set()))[1] for d in diff):
                continue  # a case of the call that made none of the differences
            met[case] = met.get(case, 0) + 1
            if case not in args.first_met:
                args.first_met[case] = (seed, a.number, a.call)
            if case not in args.shortest_met or a.number < args.shortest_met[case][1]:
                args.shortest_met[case] = (seed, a.number, a.call)
    if not partial and len(a_list) != len(b_list):
        return [f'FAIL seed {seed}: {len(a_list)} lines from the simulation, {len(b_list)} from the console']
    return None


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--simulation', nargs='+', required=True)
    p.add_argument('--console', nargs='+', required=True)
    p.add_argument('--first', type=int, required=True)
    p.add_argument('--seeds', type=int, required=True)
    p.add_argument('--calls', type=int, required=True)
    p.add_argument('--host', choices=sorted(KNOWN), default='wine8')
    p.add_argument('--calls-dir')
    p.add_argument('--replay')
    p.add_argument('--cells', action='store_true')
    p.add_argument('--explore', action='store_true',
                   help='let the differences found by this check pass too, to look past them')
    args = p.parse_args()

    sim = read_side(args.simulation)
    con = read_side(args.console)
    args.tolerated = KNOWN[args.host] + (('found',) if args.explore else ())
    args.first_met = {}  # case -> (seed, call, the call) where it first made a difference
    args.shortest_met = {}  # case -> the same, at the earliest call of a seed
    if sim.cases != con.cases:
        print('FAIL the two transcripts carry different tables of known cases (not the same program?)')
        print(f'0 passed, {args.seeds} failed')
        return 1
    if args.cells:
        for seed in range(args.first, args.first + args.seeds):
            for line in compare_entries(seed, sim, con, args, {}, partial=True) or []:
                print(line)
        return 0

    passed = failed = 0
    run_start = None
    run_calls = 0
    met = {}

    def flush_run(last):
        nonlocal run_start, run_calls, met
        if run_start is None:
            return
        seeds = f'seed {run_start}' if run_start == last else f'seeds {run_start}-{last}'
        known = ', '.join(f'{k} {v}' for k, v in sorted(met.items()))
        print(f'PASS {seeds}: {run_calls} calls alike'
              + (f'; known differences met: {known}' if known else ''))
        run_start = None
        run_calls = 0
        met = {}

    for seed in range(args.first, args.first + args.seeds):
        seed_met = {}
        msg = compare_seed(seed, sim, con, args, seed_met)
        if msg is None:
            if run_start is None:
                run_start = seed
            run_calls += sum(1 for e in sim.seeds[seed] if not e.rejoin and e.number > 0)
            for k, v in seed_met.items():
                met[k] = met.get(k, 0) + v
            passed += 1
        else:
            flush_run(seed - 1)
            print('\n'.join(msg))
            failed += 1
    flush_run(args.first + args.seeds - 1)
    if args.explore:
        for case, (seed, number, call) in sorted(args.first_met.items()):
            kind = sim.cases.get(case, ('?',))[0]
            print(f'{kind} {case}: first at seed {seed} call {number}: {call}')
            seed, number, call = args.shortest_met[case]
            print(f'  shortest replay: seed {seed} call {number}: {call}')
    print(f'{passed} passed, {failed} failed')
    return 0 if failed == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
