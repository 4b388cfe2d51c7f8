#!/usr/bin/env python3
"""Mutation measurement: how many small faults put into the program's sources
the host tests catch.

Each mutant is one small change to one line of launcher/*.cpp or console/*.cpp:
a comparison swapped (< <=, > >=, == !=), an arithmetic or logical operator
swapped (+ -, ++ --, && ||), an integer constant made one larger or one
smaller, true and false swapped, the condition of an if or while negated, or a
statement deleted. All candidates are listed, a random sample of them is drawn
(the seed is printed, so a run can be repeated), and for each one the sources
are copied into a build folder of their own, the one line is changed, the host
tests are built and run with ctest, and the mutant counts as

  killed      a test failed (or timed out), as it should
  survived    every test passed
  stillborn   the mutant did not compile (not counted in the score)

The copy lives in BUILD/src, the build in BUILD/build; the working tree is
never touched. Results go to BUILD/results.txt, one line per mutant, and the
survivors with their changed lines are listed at the end.

  python3 scripts/measure/mutate.py [--count 300] [--seed N] [--build build/mutate]
                            [--sanitize address,undefined] [--timeout 300]
                            [--files console/line_entry.cpp,console/console_output.cpp]
  python3 scripts/measure/mutate.py --rerun build/mutate/results.txt --build build/mutate-asan

--files draws the sample from the candidates of the files named only (paths
from the repository's top, separated by commas).

--rerun runs again the survivors listed in a results file (for instance under
ASan after a run without sanitizers, or after new tests were added).
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE_DIRS = ["launcher", "console"]
# Tests that do not run the program's code: the site address check (one of
# them configures a whole build) and the icon.
SKIPPED_TESTS = "site_url|icon_regenerates|console_contract"

RELATIONAL = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > ", " == ": " != ", " != ": " == "}
ARITHMETIC = {" + ": " - ", " - ": " + ", "++": "--", "--": "++", " && ": " || ", " || ": " && ",
              "true": "false", "false": "true"}
DECLARATION = re.compile(
    r"^(const|constexpr|static|int|bool|char|unsigned|long|DWORD|WORD|UINT|HANDLE|HMODULE|SMALL_RECT|COORD|"
    r"CONSOLE_\w+|CHAR_INFO|INPUT_RECORD|KEY_EVENT_RECORD|console_\w+|line_state|key_string|size_t|"
    r"uint32_t|int64_t|auto|typedef|struct|enum|namespace|using|template)\b")
NUMBER = re.compile(r"(?<![\w.])(0[xX][0-9A-Fa-f]+|\d+)(?![\w.])")


def code_part(line):
    """The line with string and character literals and comments blanked out,
    so that nothing inside them is mutated (same length as the line)."""
    out = []
    i = 0
    quote = None
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            if c == quote:
                quote = None
                out.append(c)
            else:
                out.append(" ")
            i += 1
            continue
        if line.startswith("//", i):
            out.append(" " * (len(line) - i))
            break
        if c in "\"'":
            quote = c
        out.append(c)
        i += 1
    return "".join(out)[: len(line)]


def matching_paren(text, start):
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def candidates_of(path):
    """(line number, description, new line) for every mutant of one file."""
    with open(os.path.join(ROOT, path)) as f:
        lines = f.read().split("\n")
    result = []
    in_block_comment = False
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if in_block_comment:
            in_block_comment = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        if not stripped or stripped.startswith("//") or stripped.startswith("#"):
            continue
        code = code_part(line)
        for table in (RELATIONAL, ARITHMETIC):
            for old, new in table.items():
                if old in ("true", "false"):
                    matches = [m.start() for m in re.finditer(r"\b%s\b" % old, code)]
                else:
                    matches = [m.start() for m in re.finditer(re.escape(old), code)]
                for at in matches:
                    if old in ("++", "--") and (code[at - 1:at] in "+-" or code[at + 2:at + 3] in "+-="):
                        continue
                    mutated = line[:at] + new + line[at + len(old):]
                    result.append((number, "%s -> %s" % (old.strip(), new.strip()), mutated))
        for m in NUMBER.finditer(code):
            text = m.group(1)
            value = int(text, 16) if text.lower().startswith("0x") else int(text)
            for delta in (1, -1):
                if value + delta < 0:
                    continue
                new = ("0x%X" % (value + delta)) if text.lower().startswith("0x") else str(value + delta)
                mutated = line[:m.start()] + new + line[m.end():]
                result.append((number, "%s -> %s" % (text, new), mutated))
        for m in re.finditer(r"\b(if|while) \(", code):
            open_at = m.end() - 1
            close_at = matching_paren(code, open_at)
            if close_at < 0:
                continue
            mutated = line[:open_at + 1] + "!(" + line[open_at + 1:close_at] + ")" + line[close_at:]
            result.append((number, "%s condition negated" % m.group(1), mutated))
        if (stripped.endswith(";") and not DECLARATION.match(stripped) and not stripped.startswith("}")
                and not re.match(r"return \S", stripped) and not stripped.startswith("case ")):
            indent = line[: len(line) - len(line.lstrip())]
            result.append((number, "statement deleted", indent + ";"))
    return [(path, n, d, m) for n, d, m in result]


def all_candidates(files=None):
    """The candidates of every source file, or of `files` only."""
    found = []
    for folder in SOURCE_DIRS:
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            path = os.path.join(folder, name)
            if name.endswith(".cpp") and (files is None or path in files):
                found.extend(candidates_of(path))
    return found


def survivors_of(results_path):
    """The survivors of a results file, found again in the current sources by
    their unchanged line (which may have moved)."""
    found = []
    with open(results_path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 6 or fields[0] != "survived":
                continue
            path, number = fields[1].rsplit(":", 1)
            with open(os.path.join(ROOT, path)) as source:
                lines = source.read().split("\n")
            number = int(number)
            if lines[number - 1].strip() != fields[3]:
                near = [n for n, text in enumerate(lines, 1) if text.strip() == fields[3]]
                if not near:
                    print("no longer found: " + line.strip())
                    continue
                number = min(near, key=lambda n: abs(n - number))
            indent = lines[number - 1][: len(lines[number - 1]) - len(lines[number - 1].lstrip())]
            found.append((path, number, fields[2], indent + fields[5]))
    return found


def run(command, cwd, timeout):
    try:
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout)
        return done.returncode, done.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return None, ""


def prepare(build, sanitize):
    src = os.path.join(build, "src")
    if os.path.exists(src):
        shutil.rmtree(src)
    shutil.copytree(ROOT, src, ignore=shutil.ignore_patterns("build", ".git"))
    options = ["cmake", "-G", "Ninja", "-S", src, "-B", os.path.join(build, "build"),
               "-DCMAKE_BUILD_TYPE=Debug", "-DBRINDLEX_SANITIZE=" + sanitize]
    code, out = run(options, ROOT, 600)
    if code != 0:
        sys.exit("configuration failed:\n" + out)
    return src


def build_and_test(build, timeout):
    code, out = run(["cmake", "--build", os.path.join(build, "build"), "-j2"], ROOT, timeout)
    if code is None or code != 0:
        return "stillborn" if code is not None else "killed (build timed out)"
    code, out = run(["ctest", "-j2", "--timeout", "60", "--stop-on-failure", "-E", SKIPPED_TESTS],
                    os.path.join(build, "build"), timeout)
    if code is None:
        return "killed (timed out)"
    return "survived" if code == 0 else "killed"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "mutate"))
    parser.add_argument("--sanitize", default="address,undefined",
                        help="sanitizers of the build (empty for none): ASan sees bytes outside a buffer")
    parser.add_argument("--timeout", type=int, default=300, help="seconds for one mutant's build, and for its tests")
    parser.add_argument("--list", action="store_true", help="only list the candidates")
    parser.add_argument("--rerun", help="a results file whose survivors are run again")
    parser.add_argument("--files", help="only these sources, comma-separated (e.g. console/line_entry.cpp)")
    args = parser.parse_args()

    files = None
    if args.files:
        files = set(os.path.normpath(f) for f in args.files.split(","))
        unknown = [f for f in sorted(files)
                   if os.path.dirname(f) not in SOURCE_DIRS or not os.path.isfile(os.path.join(ROOT, f))]
        if unknown:
            sys.exit("not a source of %s: %s" % (", ".join(SOURCE_DIRS), ", ".join(unknown)))
    candidates = all_candidates(files)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    if args.list:
        for c in candidates:
            print("%s:%d %s" % (c[0], c[1], c[2]))
        return
    if args.rerun:
        sample = survivors_of(args.rerun)
        print("%d survivors of %s run again" % (len(sample), args.rerun), flush=True)
    else:
        print("%d candidate mutants; seed %d" % (len(candidates), seed), flush=True)
        sample = random.Random(seed).sample(candidates, min(args.count, len(candidates)))

    build = os.path.abspath(args.build)
    os.makedirs(build, exist_ok=True)
    src = prepare(build, args.sanitize)
    if build_and_test(build, args.timeout) != "survived":
        sys.exit("the unchanged sources do not pass their tests in %s" % build)

    counts = {"killed": 0, "survived": 0, "stillborn": 0}
    results_path = os.path.join(build, "results.txt")
    survivors = []
    started = time.time()
    with open(results_path, "w") as results:
        results.write("# seed %d, %d of %d candidates, sanitize=%s%s\n"
                      % (seed, len(sample), len(candidates), args.sanitize,
                         ", files=" + ",".join(sorted(files)) if files else ""))
        for index, (path, number, description, mutated) in enumerate(sample, 1):
            target = os.path.join(src, path)
            with open(target) as f:
                original = f.read()
            lines = original.split("\n")
            before = lines[number - 1]
            lines[number - 1] = mutated
            with open(target, "w") as f:
                f.write("\n".join(lines))
            try:
                outcome = build_and_test(build, args.timeout)
            finally:
                with open(target, "w") as f:
                    f.write(original)
            counts[outcome.split()[0]] += 1
            line = "%s\t%s:%d\t%s\t%s\t=>\t%s" % (outcome, path, number, description, before.strip(),
                                                 mutated.strip())
            results.write(line + "\n")
            results.flush()
            if outcome == "survived":
                survivors.append(line)
            print("[%d/%d %ds] %s" % (index, len(sample), time.time() - started, line), flush=True)
    # Leave the build as the unchanged sources give it.
    run(["cmake", "--build", os.path.join(build, "build"), "-j2"], ROOT, args.timeout)

    scored = counts["killed"] + counts["survived"]
    print("\nseed %d: %d mutants, %d killed, %d survived, %d stillborn; %.1f%% of those that compiled killed"
          % (seed, len(sample), counts["killed"], counts["survived"], counts["stillborn"],
             100.0 * counts["killed"] / scored if scored else 0.0))
    print("results: %s" % results_path)
    if survivors:
        print("survivors:")
        for line in survivors:
            print("  " + line)


if __name__ == "__main__":
    main()
