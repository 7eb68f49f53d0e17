#!/usr/bin/env python3
"""Fails when the #include edges between modules form a cycle, printing it.

A module is a .hpp/.cpp pair under src/ named by its path without the
extension (src/entities/player.* is "entities/player"); a library's internal
header, <name>_internal.hpp, belongs to module <name>, as the sources it
shares declarations between are that module's own parts. Module A depends on B
when a file of A includes a header of B with quotes; system headers (<...>)
and includes of a module's own header are not edges.

Usage: scripts/check-include-cycles.py [SRC_DIR]   (default: src beside scripts/)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def module_of(rel):
    stem = os.path.splitext(rel)[0]
    return stem[: -len("_internal")] if stem.endswith("_internal") else stem


def module_graph(src):
    files = {}
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith((".hpp", ".cpp", ".h")):
                path = os.path.join(root, name)
                files[os.path.relpath(path, src).replace(os.sep, "/")] = path
    modules = {module_of(rel) for rel in files}
    graph = {m: set() for m in modules}
    for rel, path in sorted(files.items()):
        module = module_of(rel)
        here = os.path.dirname(rel)
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                found = INCLUDE.match(line)
                if not found:
                    continue
                target = found.group(1)
                # Quoted includes resolve beside the file first, then from src/.
                for candidate in (os.path.normpath(os.path.join(here, target)).replace(os.sep, "/"), target):
                    if candidate in files:
                        other = module_of(candidate)
                        if other != module:
                            graph[module].add(other)
                        break
    return graph


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; returns the components of more than one module."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


def one_cycle(graph, component):
    """A shortest cycle through the component's first module, as a list of modules."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    for node in queue:
        for nxt in sorted(graph[node]):
            if nxt == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if nxt in members and nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return component


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    graph = module_graph(src)
    components = strongly_connected(graph)
    for component in components:
        print("include cycle: " + " -> ".join(one_cycle(graph, component)))
        if len(component) > 2:
            print("  (modules in the same circle: " + ", ".join(component) + ")")
    if components:
        return 1
    edges = sum(len(targets) for targets in graph.values())
    print(f"include check: {len(graph)} modules, {edges} edges, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
