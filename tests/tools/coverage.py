#!/usr/bin/env python3
"""The totals of `make coverage` from gcovr's JSON report.

    tests/tools/coverage.py REPORT.json [SOURCE_ROOT [BUILD_DIR]]

gcovr has already kept only the programs' files and left out the branches
that the compiler adds for exceptions and those of lines without code of
their own. With BUILD_DIR, the branches are read again from gcov's JSON of
every counts' file there (gcov --json-format), which marks an exception's
branch as such in every copy of a function: gcov's text, which gcovr reads,
marks it only in a copy that ran, so that a template's copy that no run
took (or an inline function's in a file that never calls it) kept its
exceptions' branches, counted as not taken. A branch there is the
compiler's when every copy that has it marks it so (copies are merged by
the branch's place on its line, as gcovr merges them). Both figures are
printed. This leaves out, besides, what the analysis compiles once per
instruction set (analysis/lanes.h): every `NAME_body` loop (a function
defined at the start of a line, up to its closing brace at the start of a
line) and every `ANALYSIS_COPIES(...)` that makes its three copies and
picks one. Only the copy this processor runs is ever taken, so each of
those lines counts two copies' branches that no test can reach here.

Prints the lines and branches counted and covered, what was left out, each
file's uncovered lines and branches, and the largest uncovered stretches
(uncovered lines with nothing covered between them).
"""
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

BODY = re.compile(r"^\S.*\b\w+_body\(")
COPIES = re.compile(r"^ANALYSIS_COPIES\(")


def per_isa_lines(text):
    """The numbers of the lines compiled once per instruction set."""
    lines = text.split("\n")
    left_out = set()
    i = 0
    while i < len(lines):
        if BODY.match(lines[i]):
            j = i
            while j < len(lines) and lines[j] != "}":
                j += 1
            left_out.update(range(i + 1, j + 2))
            i = j + 1
        elif COPIES.match(lines[i]):
            depth, j = 0, i
            while True:
                depth += lines[j].count("(") - lines[j].count(")")
                if depth <= 0:
                    break
                j += 1
            left_out.update(range(i + 1, j + 2))
            i = j + 1
        else:
            i += 1
    return left_out


def no_code(text):
    """Whether a line has no code of its own (gcovr's rule for
    --exclude-unreachable-branches: nothing but braces once comments and
    blanks are gone)."""
    text = re.sub(r"//.*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text)
    return text.strip().replace(" ", "") in ("", "{", "}", "{}")


def gcov_branches(build, root):
    """Every line's branches from gcov's JSON of each counts' file in build:
    {(file, line): [[count, every copy marks it an exception's], ...]}."""
    root = root.resolve()

    def read(gcda):
        out = subprocess.run(["gcov", "--branch-probabilities", "--json-format", "--stdout",
                              "--object-directory", str(gcda), str(gcda)],
                             cwd=gcda.parent, capture_output=True, check=False)
        return [json.loads(t) for t in out.stdout.decode("utf-8", "replace").splitlines() if t.startswith("{")]

    gcdas = sorted(Path(build).resolve().rglob("*.gcda"))
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        docs = [d for ds in pool.map(read, gcdas) for d in ds]
    lines = {}
    for doc in docs:
        cwd = Path(doc["current_working_directory"])
        for f in doc["files"]:
            path = Path(f["file"])
            try:
                name = str((path if path.is_absolute() else cwd / path).resolve().relative_to(root))
            except ValueError:
                continue
            for line in f["lines"]:
                merged = lines.setdefault((name, line["line_number"]), [])
                for i, b in enumerate(line["branches"]):
                    if i == len(merged):
                        merged.append([0, True])
                    merged[i][0] += b["count"]
                    merged[i][1] = merged[i][1] and b["throw"]
    return lines


def main():
    report = json.load(open(sys.argv[1]))
    root = Path(sys.argv[2] if len(sys.argv) > 2 else ".")
    from_gcov = gcov_branches(sys.argv[3], root) if len(sys.argv) > 3 else None
    total = {"lines": 0, "lines_hit": 0, "branches": 0, "branches_hit": 0, "gcovr": 0, "gcovr_hit": 0}
    rows, stretches, left_out_of = [], [], {}
    for f in sorted(report["files"], key=lambda f: f["file"]):
        name = f["file"]
        text = (root / name).read_text(encoding="utf-8", errors="replace")
        skip = per_isa_lines(text)
        source = text.split("\n")
        lines = n_hit = branches = b_hit = 0
        missed, untaken = [], []
        run = []
        for line in sorted(f["lines"], key=lambda l: l["line_number"]):
            number = line["line_number"]
            if line.get("gcovr/noncode") or line.get("gcovr/excluded"):
                continue
            if number in skip:
                left_out_of[name] = left_out_of.get(name, 0) + 1
                continue
            lines += 1
            covered = line["count"] > 0
            n_hit += covered
            if not covered:
                missed.append(number)
                run.append(number)
            elif run:
                stretches.append((len(run), name, run[0], run[-1]))
                run = []
            counts = [b["count"] for b in line["branches"]]
            total["gcovr"] += len(counts)
            total["gcovr_hit"] += sum(c > 0 for c in counts)
            if from_gcov is not None:
                counts = [] if no_code(source[number - 1]) else [
                    c for c, throw in from_gcov.get((name, number), []) if not throw]
            branches += len(counts)
            b_hit += sum(c > 0 for c in counts)
            if any(c <= 0 for c in counts):
                untaken.append(number)
        if run:
            stretches.append((len(run), name, run[0], run[-1]))
        total["lines"] += lines
        total["lines_hit"] += n_hit
        total["branches"] += branches
        total["branches_hit"] += b_hit
        rows.append((name, lines, n_hit, branches, b_hit, missed, untaken))

    def pct(hit, of):
        return f"{100.0 * hit / of:.1f} %" if of else "-"

    print(f"{'file':<34} {'lines':>12} {'branches':>12}  uncovered lines / lines with a branch not taken")
    for name, lines, n_hit, branches, b_hit, missed, untaken in rows:
        if n_hit == lines and b_hit == branches:
            continue
        print(f"{name:<34} {n_hit:>5}/{lines:<6} {b_hit:>5}/{branches:<6}  "
              f"{','.join(map(str, missed)) or '-'} / {','.join(map(str, untaken)) or '-'}")
    print("largest uncovered stretches:")
    for size, name, first, last in sorted(stretches, key=lambda s: (-s[0], s[1], s[2]))[:15]:
        print(f"  {name}:{first}-{last} ({size} lines)")
    print("left out as compiled once per instruction set (NAME_body loops, ANALYSIS_COPIES): "
          + ", ".join(f"{n} ({c} lines)" for n, c in sorted(left_out_of.items())))
    print(f"lines: {pct(total['lines_hit'], total['lines'])} ({total['lines_hit']} of {total['lines']})")
    print(f"branches: {pct(total['branches_hit'], total['branches'])} "
          f"({total['branches_hit']} of {total['branches']})")
    if from_gcov is not None:
        print(f"branches as gcovr reads gcov's text (an exception's branch of a copy that never ran "
              f"counted): {pct(total['gcovr_hit'], total['gcovr'])} ({total['gcovr_hit']} of {total['gcovr']})")


if __name__ == "__main__":
    main()
