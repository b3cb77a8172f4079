#!/usr/bin/env python3
"""Checks the link graph that `cmake --graphviz=FILE` writes: no cycle, and no link upward.

    check_target_order.py GRAPH.dot TIER [TIER ...]

Each TIER names the targets of one level, separated by commas, from the bottom level up. A target of
a tier may use only targets of the tiers below it. A target of the project that no tier names (a
test, a benchmark, a stand-in program) stands above them all: it may use any target, but none of the
tiers may use it. Targets from outside (their names hold "::", such as Qt6::Core) are not checked.
"""

import re
import sys

NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]+)"')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')


def read_graph(path):
    names, links = {}, set()
    with open(path, encoding='utf-8') as dot:
        for line in dot:
            if match := NODE.match(line):
                names[match[1]] = match[2]
            elif match := EDGE.match(line):
                links.add((match[1], match[2]))
    ours = {name for name in names.values() if '::' not in name}
    edges = {(names[a], names[b]) for a, b in links if names[a] in ours and names[b] in ours}
    return ours, edges


def find_cycle(targets, edges):
    uses = {target: sorted(b for a, b in edges if a == target) for target in targets}
    state = {}  # absent: not seen; 1: on the current path; 2: done

    def visit(target, path):
        state[target] = 1
        path.append(target)
        for used in uses[target]:
            if state.get(used) == 1:
                return path[path.index(used):] + [used]
            if used not in state and (cycle := visit(used, path)):
                return cycle
        path.pop()
        state[target] = 2
        return None

    for target in sorted(targets):
        if target not in state and (cycle := visit(target, [])):
            return cycle
    return None


def main(arguments):
    if len(arguments) < 2:
        sys.exit(__doc__)
    targets, edges = read_graph(arguments[0])
    tier = {}
    for level, names in enumerate(arguments[1:]):
        for name in filter(None, names.split(',')):
            tier[name] = level
    faults = [f'{name} is named in the order but is no target' for name in sorted(set(tier) - targets)]
    for user, used in sorted(edges):
        if user not in tier:
            continue
        if used not in tier:
            faults.append(f'{user} links {used}, which is above it (no tier names it)')
        elif tier[used] >= tier[user]:
            faults.append(f'{user} links {used}, which is not below it')
    if cycle := find_cycle(targets, edges):
        faults.append('cycle: ' + ' -> '.join(cycle))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f'{len(targets)} targets, {len(edges)} links among them: no cycle, no link upward')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
