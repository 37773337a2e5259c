#!/usr/bin/python3
"""Plants wrong-way includes and links, one at a time, in a copy of the source tree, and shows that
include-graph.py refuses each with the rule it breaks and passes the unchanged copy.

Usage: planted-includes.py CHECKER SOURCE_ROOT
"""

import os
import shutil
import subprocess
import sys
import tempfile

# (what is planted, in which file, the line added, what the refusal must say)
CASES = [
    ("engine reaching for the view", "engine/Engine.cpp", '#include "ui/Palette.h"',
     "engine/ depends on no other subsystem"),
    ("an include nothing declares", "ui/StatusTexts.cpp", '#include "relay/WebSocket.h"',
     "links nothing of relay/"),
    ("a library reaching the controller", "app/SettingsStore.cpp", '#include "session/MainComponent.h"',
     "session/ is reached only by the app's executable"),
    ("a header the library shares with the executable", "app/AppInfo.h", '#include "session/MainComponent.h"',
     "session/ is reached only by the app's executable"),
    ("takes reaching for the view", "takes/Songs.cpp", '#include "ui/Palette.h"',
     "ui/ is reached only from session/ and executables"),
    ("transport reaching for the engine", "transport/UdpLink.cpp", '#include "engine/BeatBuffer.h"',
     "transport/ depends on common/ alone"),
    ("a path around the graph", "relay/RelayClient.cpp", '#include "../takes/Songs.h"',
     "not with .."),
    ("a test helper in the app", "relay/RelayClient.cpp", '#include "tests/support/MessageLoop.h"',
     "tests/ is not part of the app"),
    ("engine declaring the view", "engine/CMakeLists.txt",
     "target_link_libraries(lumenook_engine PRIVATE lumenook_ui)",
     "lumenook_engine links lumenook_ui: engine/ depends on no other subsystem"),
    ("a link back up the graph", "app/CMakeLists.txt",
     "target_link_libraries(lumenook_app PRIVATE lumenook_takes)",
     "the links run in a cycle"),
]


def copy_sources(root, into):
    """The top CMakeLists and the subsystem folders; every other top folder only as a name."""
    shutil.copy(os.path.join(root, "CMakeLists.txt"), into)
    for entry in os.listdir(root):
        source = os.path.join(root, entry)
        if entry.startswith(("build", ".")) or not os.path.isdir(source):
            continue
        if entry in ("tests", "bench", "resources", "docs"):
            os.mkdir(os.path.join(into, entry))
        else:
            shutil.copytree(source, os.path.join(into, entry))


def check(checker, root):
    run = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def planted_fault_missed(checker, copy, path, line, refusal):
    planted = os.path.join(copy, path)
    original = open(planted, encoding="utf-8").read()
    with open(planted, "a", encoding="utf-8") as f:
        f.write("\n" + line + "\n")
    try:
        code, output = check(checker, copy)
    finally:
        with open(planted, "w", encoding="utf-8") as f:
            f.write(original)
    return None if code == 1 and refusal in output else "exit %d, said:\n%s" % (code, output)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    checker, root = sys.argv[1], os.path.abspath(sys.argv[2])
    missed = 0
    with tempfile.TemporaryDirectory(prefix="lumenook-include-graph-") as copy:
        copy_sources(root, copy)
        code, output = check(checker, copy)
        if code != 0:
            print("the unchanged copy was refused:\n" + output)
            return 1

        for name, path, line, refusal in CASES:
            fault = planted_fault_missed(checker, copy, path, line, refusal)
            if fault:
                missed += 1
                print("NOT CAUGHT: %s (%s in %s): %s" % (name, line, path, fault))
    print("%d of %d planted faults caught" % (len(CASES) - missed, len(CASES)))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
