"""Every QML module a page of the app imports reaches the shipped `trivalo`.

The project's modules reach QML only when their library is loaded, and the linker leaves out a
library nothing calls; the test programs link every layer on purpose, so only the shipped program
shows a module it lacks ("module … is not installed" when the page opens). Qt's own modules come
from Debian packages (scripts/apt-packages.txt): their qmldir must be installed.

usage: shipped_modules.py <source dir> <build dir> <Qt's QML folder>
"""

import os
import re
import subprocess
import sys

IMPORT = re.compile(r"^\s*import\s+([A-Za-z_][A-Za-z0-9_.]*)", re.M)


def qml_files(source):
    for top in ("app", "quorvel_ui"):
        for folder, _, names in os.walk(os.path.join(source, top)):
            if "node_modules" in folder:
                continue
            for name in names:
                if name.endswith(".qml"):
                    yield os.path.join(folder, name)


def main(source, build, qt_qml):
    program = os.path.join(build, "bin", "trivalo")
    loaded = set()
    for line in subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout.splitlines():
        parts = line.split()
        if parts and "not found" not in line:
            loaded.add(os.path.basename(parts[0]))
    missing = []
    for path in qml_files(source):
        with open(path, encoding="utf-8") as file:
            imports = IMPORT.findall(file.read())
        for uri in imports:
            where = uri.replace(".", "/")
            if uri.startswith("Trivalo."):
                qmldir = os.path.join(build, "qml", where, "qmldir")
                if not os.path.exists(qmldir):
                    missing.append(f"{os.path.relpath(path, source)}: {uri}: no module of the project")
                    continue
                with open(qmldir, encoding="utf-8") as file:
                    types = re.search(r"^typeinfo\s+(\S+)\.qmltypes", file.read(), re.M)
                library = f"lib{types.group(1)}.so" if types else None
                if library not in loaded:
                    missing.append(f"{os.path.relpath(path, source)}: {uri}: {library} is not loaded by bin/trivalo")
            elif not os.path.exists(os.path.join(qt_qml, where, "qmldir")):
                missing.append(f"{os.path.relpath(path, source)}: {uri}: not installed under {qt_qml}")
    for line in sorted(set(missing)):
        print(line)
    print(f"{len(set(missing))} missing modules")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
