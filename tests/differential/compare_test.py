#!/usr/bin/env python3
"""Checks of tests/differential/compare.py on small made-up transcripts: which differences pass
(a known case's own fields, on its call only), which fail and how the failure is named."""
import os
import subprocess
import sys
import tempfile
import unittest

COMPARE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'compare.py')

TABLE = [
    'tolerate cells_wholly_off region WriteConsoleOutputA region wholly off the buffer.',
    'found fill_start_off_rows n FillConsoleOutput* whose start lies below the buffer.',
    'tolerate max_window_screen max dwMaximumWindowSize cut to the terminal.',
    'follow fill_follows n FillConsoleOutput* as Wine does it.',
    'avoid scroll_dest_past_end - A scroll Wine cannot take.',
]

STATE = 'buf=10x5 cur=0,0 attr=7 win=0,0,9,4 max=10x5 cells=00000000000000aa'
SHAPE = '0 - shape(buffer=10x5) => size=1 || ' + STATE
WRITE = '1 cells_wholly_off WriteConsoleOutputA(out,region=20,0,21,0) => r=1 region={region} || {state}'
FILL = '2 fill_start_off_rows FillConsoleOutputCharacterA(out,41,3,4,9) => r=1 n={n} || {state}'
RESIZE = '3 max_window_screen SetConsoleScreenBufferSize(out,300x5) => r=1 || {resized}'
REJOIN = '3+ rows=0..4 || {rejoined}'


def transcript(host, seed_lines, complete=True):
    lines = [f'differential {host}'] + TABLE + ['seed 1'] + seed_lines
    return '\n'.join(lines + (['end 1', 'done'] if complete else [])) + '\n'


def calls(region='20,0,21,0', n='0', state=STATE, resized=None, rejoined=None,
          fill_case='fill_start_off_rows'):
    resized = resized or STATE.replace('10x5', '300x5')
    rejoined = rejoined or resized
    fill = FILL.format(n=n, state=state).replace('fill_start_off_rows', fill_case)
    return [SHAPE, WRITE.format(region=region, state=state), fill,
            RESIZE.format(resized=resized), REJOIN.format(rejoined=rejoined)]


SIM = calls()

# name, the console's lines, whether it is complete, options, expected last line,
# a text the output must hold[, the simulation's lines]
CASES = [
    ('alike', SIM, True, [], '1 passed, 0 failed', 'PASS seed 1: 3 calls alike'),
    ('a known case\'s field', calls(region='20,0,19,-1'), True, [], '1 passed, 0 failed',
     'known differences met: cells_wholly_off 1'),
    ('a known case of Wine\'s fails against a console of Windows', calls(region='20,0,19,-1'), True,
     ['--host', 'conhost'], '0 passed, 1 failed', 'FAIL seed 1 call 1: WriteConsoleOutputA'),
    ('a field the known case does not name', calls(state=STATE.replace('cur=0,0', 'cur=1,0')),
     True, [], '0 passed, 1 failed', 'FAIL seed 1 call 1: WriteConsoleOutputA'),
    ('a found case fails, named', calls(n='4'), True, [], '0 passed, 1 failed',
     'fill_start_off_rows: FillConsoleOutput* whose start lies below'),
    ('a found case passes when exploring', calls(n='4'), True, ['--explore'], '1 passed, 0 failed',
     'found fill_start_off_rows: first at seed 1 call 2'),
    ('a lasting field after setting again',
     calls(resized=STATE.replace('10x5', '300x5').replace('max=300x5', 'max=250x5')), True,
     ['--explore'], '1 passed, 0 failed', 'max_window_screen 1'),
    ('any other field after setting again',
     calls(rejoined=STATE.replace('10x5', '300x5').replace('cells=00000000000000aa', 'cells=bb')),
     True, ['--explore'], '0 passed, 1 failed', 'FAIL seed 1 call 3, after setting again (rows=0..4)'),
    ('a side that ended early', SIM[:3], False, [], '0 passed, 1 failed',
     'console ended after call 2: FillConsoleOutputCharacterA'),
    ('a follow case fails even when exploring, named', calls(n='4', fill_case='fill_follows'), True,
     ['--explore'], '0 passed, 1 failed', 'fill_follows (the simulation follows Wine 8 here)',
     calls(fill_case='fill_follows')),
    ('a follow case passes when alike', calls(fill_case='fill_follows'), True, [], '1 passed, 0 failed',
     'PASS seed 1: 3 calls alike', calls(fill_case='fill_follows')),
]


class CompareTest(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            sim = os.path.join(folder, 'sim.txt')
            con = os.path.join(folder, 'con.txt')
            for name, console, complete, options, last, text, *simulation in CASES:
                with self.subTest(name):
                    with open(sim, 'w') as f:
                        f.write(transcript('simulation', simulation[0] if simulation else SIM))
                    with open(con, 'w') as f:
                        f.write(transcript('console', console, complete))
                    run = subprocess.run([sys.executable, COMPARE, '--simulation', sim, '--console',
                                          con, '--first', '1', '--seeds', '1', '--calls', '3'] + options,
                                         capture_output=True, text=True)
                    out = run.stdout.strip()
                    self.assertEqual(out.splitlines()[-1], last, f'{name}: output\n{out}')
                    self.assertIn(text, out, f'{name}: output\n{out}')
                    self.assertEqual(run.returncode, 0 if last.startswith('1 passed') else 1, name)


if __name__ == '__main__':
    unittest.main()
