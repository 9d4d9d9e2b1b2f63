#!/usr/bin/env python3
"""Prints the window tests that measure main-loop stalls (TestSupport::StallProbe), one per line.

They get the label "stall", and scripts/test runs them in a pass of their own, on half the
processors: the figure is the program's own main-thread time, which a machine loaded past its
processors would inflate (each waits its turn for a processor, and a busy cache slows it down). A test
counts when its body uses a probe, calls a function of its file that reads a probe's figure (itself or
through another), or runs under a fixture whose set-up or tear-down does; erring towards the stall
pass is harmless, but each test there costs its whole run in a pass of few at a time. The tests in
ALONE, which wait a fixed time for something to happen, are printed with " alone" after the name: they
run with nothing beside them (CTest's RUN_SERIAL).
"""
import re
import sys
from pathlib import Path

TEST = re.compile(r'^(?:TEST|TEST_F)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)', re.M)
DEFINITION = re.compile(r'(\w+)\s*\([^;{}()]*(?:\([^()]*\)[^;{}()]*)*\)\s*(?:(?:const|override|final|noexcept)\s*)*'
                        r'(?:->[^{;]*)?\{')
PROBE = re.compile(r'StallProbe\b(?!\.hpp)|\bprobe\b')
# Each of the program's entries gets a second and a half to show its effect: beside seven other
# window tests, one of them (the explorer's "select all") once showed nothing in that time.
ALONE = {'EnabledEntries.EveryEnabledActionAndMenuItemDoesSomethingVisible'}


# Reading the figure: what makes a function of the file measure.
MEASURES = re.compile(r'\blongest\s*\(')
FIXTURE_HOOKS = {'SetUp', 'TearDown'}


def body_end(source, start):
    """The index just past the brace that closes the one opening at `start`."""
    depth = 0
    for i in range(start, len(source)):
        if source[i] == '{':
            depth += 1
        elif source[i] == '}':
            depth -= 1
            if depth == 0:
                return i + 1
    return len(source)


def stall_tests(source):
    tests = list(TEST.finditer(source))
    bodies, others = [], []
    start = 0
    for i, match in enumerate(tests):
        others.append(source[start:match.start()])
        end = tests[i + 1].start() if i + 1 < len(tests) else len(source)
        bodies.append((f'{match.group(1)}.{match.group(2)}', match.group(1), source[match.end():end]))
        start = end
    # The functions defined outside the tests, each with its own body (overloads share a name).
    functions = {}
    for stretch in others:
        for m in DEFINITION.finditer(stretch):
            if m.group(1) in {'if', 'for', 'while', 'switch', 'catch', 'return'}:
                continue
            functions.setdefault(m.group(1), []).append(stretch[m.end() - 1:body_end(stretch, m.end() - 1)])
    # Those that read a figure, and those that call one of them, until none is added.
    measuring = {name for name, texts in functions.items() if any(MEASURES.search(t) for t in texts)}
    while True:
        calls = re.compile(r'\b(' + '|'.join(map(re.escape, sorted(measuring))) + r')\s*\(') if measuring else None
        more = {name for name, texts in functions.items()
                if name not in measuring and calls and any(calls.search(t) for t in texts)}
        if not more:
            break
        measuring |= more
    # Fixtures whose set-up or tear-down measures, or that derive from one: every test of theirs does.
    fixtures, bases = set(), {}
    for stretch in others:
        for m in re.finditer(r'\b(?:class|struct)\s+(\w+)([^;{]*)\{', stretch):
            bases[m.group(1)] = set(re.findall(r'\w+', m.group(2)))
            inside = stretch[m.end() - 1:body_end(stretch, m.end() - 1)]
            for hook in DEFINITION.finditer(inside):
                if hook.group(1) in FIXTURE_HOOKS | {m.group(1)} or inside[max(0, hook.start() - 1)] == '~':
                    text = inside[hook.end() - 1:body_end(inside, hook.end() - 1)]
                    if MEASURES.search(text) or (calls and calls.search(text)):
                        fixtures.add(m.group(1))
    while more := {name for name, over in bases.items() if name not in fixtures and over & fixtures}:
        fixtures |= more
    for name, fixture, body in bodies:
        if name in ALONE or PROBE.search(body) or fixture in fixtures or (calls and calls.search(body)):
            yield name


def main():
    for root in sys.argv[1:]:
        for path in sorted(Path(root).rglob('*_ui_test.cpp')):
            for name in stall_tests(path.read_text(encoding='utf-8')):
                print(name + (' alone' if name in ALONE else ''))


if __name__ == '__main__':
    main()
