#!/usr/bin/env python3
"""Prints the window tests that measure main-loop stalls (TestSupport::StallProbe), one per line.

They get the label "stall", and scripts/test runs them in a pass of their own, one at a time: the
figure is the program's own main-thread time, which a machine loaded past its processors would
inflate (each waits its turn for a processor, and a busy cache slows it down). A test counts when its
body uses a probe or calls a function of its file that does; erring towards the stall pass is
harmless. So do the tests in ALONE, which wait a fixed time for something to happen.
"""
import re
import sys
from pathlib import Path

TEST = re.compile(r'^(?:TEST|TEST_F)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)', re.M)
DEFINITION = re.compile(r'(\w+)\s*\([^;{}()]*(?:\([^()]*\)[^;{}()]*)*\)\s*(?:const\s*)?(?:->[^{;]*)?\{')
PROBE = re.compile(r'StallProbe\b(?!\.hpp)|\bprobe\b')
# Each of the program's entries gets a second and a half to show its effect: beside seven other
# window tests, one of them (the explorer's "select all") once showed nothing in that time.
ALONE = {'EnabledEntries.EveryEnabledActionAndMenuItemDoesSomethingVisible'}


def stall_tests(source):
    tests = list(TEST.finditer(source))
    bodies, others = [], []
    start = 0
    for i, match in enumerate(tests):
        others.append(source[start:match.start()])
        end = tests[i + 1].start() if i + 1 < len(tests) else len(source)
        bodies.append((f'{match.group(1)}.{match.group(2)}', source[match.end():end]))
        start = end
    # Functions outside the tests that measure: any function defined in a stretch that uses a probe.
    helpers = set()
    for stretch in others:
        if PROBE.search(stretch):
            helpers.update(m.group(1) for m in DEFINITION.finditer(stretch))
    helpers -= {'if', 'for', 'while', 'switch', 'catch', 'return'}
    calls = re.compile(r'\b(' + '|'.join(map(re.escape, sorted(helpers))) + r')\s*\(') if helpers else None
    for name, body in bodies:
        if name in ALONE or PROBE.search(body) or (calls and calls.search(body)):
            yield name


def main():
    for root in sys.argv[1:]:
        for path in sorted(Path(root).rglob('*_ui_test.cpp')):
            for name in stall_tests(path.read_text(encoding='utf-8')):
                print(name)


if __name__ == '__main__':
    main()
