#!/usr/bin/python3
"""Checks that every #include "dir/..." in the subsystem folders follows the subsystem graph.

The graph is read from the CMake files: a file may include from its own subsystem and from the
subsystems of the targets its own target links directly. On top of that the design's fixed
rules hold, for declared links as much as for includes:
  - engine/ depends on no other subsystem;
  - transport/ depends on common/ alone;
  - session/ is the wiring room at the top: no library depends on it, only the app's executable;
  - ui/ is reached only from session/ and from executables;
  - nothing of the app depends on devstack/, tests/ or bench/;
  - the links between targets run one way, without a cycle.

Usage: include-graph.py SOURCE_ROOT
"""

import os
import re
import sys
from collections import defaultdict

NOT_THE_APP = ("devstack", "tests", "bench")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".mm")
TARGET_KINDS = {"STATIC", "SHARED", "OBJECT", "INTERFACE", "MODULE", "EXCLUDE_FROM_ALL", "WIN32"}
LINK_KINDS = {"PUBLIC", "PRIVATE", "INTERFACE"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


class Target:
    def __init__(self, name, subsystem, is_executable):
        self.name = name
        self.subsystem = subsystem
        self.is_executable = is_executable
        self.sources = set()   # paths relative to the root
        self.links = set()     # names of project targets linked directly


def cmake_commands(path):
    text = re.sub(r"#[^\n]*", "", open(path, encoding="utf-8").read())
    for name, args in re.findall(r"(\w+)\s*\(([^()]*)\)", text):
        yield name.lower(), args.split()


def expand(word, root, here):
    return word.replace("${CMAKE_CURRENT_SOURCE_DIR}", here).replace("${PROJECT_SOURCE_DIR}", root)


def subsystems(root):
    """The folders the top CMakeLists builds as subsystems, in its own words."""
    for name, args in cmake_commands(os.path.join(root, "CMakeLists.txt")):
        if name == "foreach" and args[:1] == ["dir"]:
            return [d for d in args[1:] if os.path.exists(os.path.join(root, d, "CMakeLists.txt"))]
    raise SystemExit("the top CMakeLists.txt names no subsystem folders")


def read_targets(root):
    targets = {}
    links = []

    def read(path, subsystem):
        here = os.path.dirname(path)
        for name, args in cmake_commands(path):
            if name in ("add_library", "add_executable") and args:
                target = Target(args[0], subsystem, name == "add_executable")
                for word in args[1:]:
                    if word not in TARGET_KINDS:
                        source = os.path.normpath(os.path.join(here, expand(word, root, here)))
                        target.sources.add(os.path.relpath(source, root))
                targets[target.name] = target
            elif name == "target_link_libraries" and args:
                links.append((args[0], [w for w in args[1:] if w not in LINK_KINDS]))
            elif name == "add_subdirectory" and args:
                read(os.path.join(here, expand(args[0], root, here), "CMakeLists.txt"), subsystem)
            elif name == "include" and args and args[0].endswith(".cmake"):
                included = expand(args[0], root, here)
                if os.path.exists(included):
                    read(included, subsystem)

    for subsystem in subsystems(root):
        read(os.path.join(root, subsystem, "CMakeLists.txt"), subsystem)
    for name, items in links:
        if name in targets:
            targets[name].links.update(item for item in items if item in targets)
    return targets


def owners(path, targets, subsystem):
    """The targets a file is built into; a header belongs with its .cpp, else with its folder."""
    mine = [t for t in targets.values() if t.subsystem == subsystem]
    listed = [t for t in mine if path in t.sources]
    stem = os.path.splitext(path)[0]
    same_stem = [t for t in mine if any(os.path.splitext(s)[0] == stem for s in t.sources)]
    folder = os.path.dirname(path)
    same_folder = [t for t in mine if any(os.path.dirname(s) == folder for s in t.sources)]
    return listed or same_stem or same_folder or mine


def fixed_rule_broken(source, target_subsystem, by_executable):
    """The design's rule that an edge from one subsystem to another breaks, if any."""
    if source == target_subsystem:
        return None
    if source == "engine":
        return "engine/ depends on no other subsystem"
    if source == "transport" and target_subsystem != "common":
        return "transport/ depends on common/ alone"
    if target_subsystem == "session" and not (by_executable and source == "app"):
        return "session/ is reached only by the app's executable"
    if target_subsystem == "ui" and not (by_executable or source == "session"):
        return "ui/ is reached only from session/ and executables"
    if target_subsystem in NOT_THE_APP and source not in NOT_THE_APP:
        return target_subsystem + "/ is not part of the app"
    return None


def cycle_in(targets):
    state = {}

    def visit(name, path):
        state[name] = "open"
        for linked in sorted(targets[name].links):
            if state.get(linked) == "open":
                return path + [name, linked]
            if linked not in state:
                found = visit(linked, path + [name])
                if found:
                    return found
        state[name] = "done"
        return None

    for name in sorted(targets):
        if name not in state:
            found = visit(name, [])
            if found:
                return found[found.index(found[-1]):]
    return None


def declared_faults(targets):
    faults = []
    for target in targets.values():
        for linked in sorted(target.links):
            rule = fixed_rule_broken(target.subsystem, targets[linked].subsystem, target.is_executable)
            if rule:
                faults.append("%s links %s: %s" % (target.name, linked, rule))
    cycle = cycle_in(targets)
    if cycle:
        faults.append("the links run in a cycle: " + " -> ".join(cycle))
    return faults


def include_faults(root, targets, folders):
    faults = []
    for subsystem in subsystems(root):
        for folder, _, files in os.walk(os.path.join(root, subsystem)):
            for file in sorted(f for f in files if f.endswith(SOURCE_SUFFIXES)):
                path = os.path.relpath(os.path.join(folder, file), root)
                faults += file_faults(root, path, subsystem, owners(path, targets, subsystem), targets, folders)
    return faults


def reach(target, targets):
    return {target.subsystem} | {targets[linked].subsystem for linked in target.links}


def file_faults(root, path, subsystem, built_into, targets, folders):
    # A file built into several targets, or a header any target of its folder may use, must suit them all.
    allowed = set.intersection(*[reach(t, targets) for t in built_into]) if built_into else {subsystem}
    by_executable = bool(built_into) and all(t.is_executable for t in built_into)
    names = ", ".join(sorted(t.name for t in built_into)) or "no target"

    faults = []
    text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        included = match.group(1)
        where = "%s:%d: includes %s" % (path, number, included)
        if ".." in included.split("/"):
            faults.append(where + ": reach other folders from the source root, not with ..")
            continue
        top = included.split("/")[0]
        if "/" not in included or top not in folders:
            continue
        rule = fixed_rule_broken(subsystem, top, by_executable)
        if rule:
            faults.append("%s: %s" % (where, rule))
        elif top not in allowed:
            faults.append("%s, but %s links nothing of %s/" % (where, names, top))
    return faults


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    root = os.path.abspath(sys.argv[1])
    folders = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)) and not d.startswith(".")}
    targets = read_targets(root)
    faults = declared_faults(targets) + include_faults(root, targets, folders)
    for fault in faults:
        print(fault)
    if faults:
        print("%d include(s) or link(s) against the subsystem graph" % len(faults))
        return 1
    edges = sorted({(t.subsystem, targets[l].subsystem) for t in targets.values() for l in t.links
                    if targets[l].subsystem != t.subsystem})
    print("subsystem graph: " + ", ".join("%s->%s" % edge for edge in edges))
    return 0


if __name__ == "__main__":
    sys.exit(main())
