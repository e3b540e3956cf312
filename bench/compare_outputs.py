#!/usr/bin/env python3
"""Byte-for-byte comparison of rwprint's output before and after a change.

  bench/compare_outputs.py record DIR [--build DIR] [--sizes 100000,1000000]
  bench/compare_outputs.py check  DIR [--build DIR] [--scratch DIR]

`record` writes demo databases of each size into DIR (rwdemo is
deterministic) and, for the bundled demo and each database, the text and the
trace of a set of parameter cases. `check` prints the same cases with another
build and compares each with what was recorded, naming every case that
differs; the exit status is 1 when any does. The issue date and the print
time (SOURCE_DATE_EPOCH) are fixed, so that a recording stays valid on
another day.
"""
import argparse
import filecmp
import json
import os
import subprocess
import sys

FIXED = ["--param", "pDataEmissao=23/12/2026", "--quiet"]
# name: extra rwprint arguments. Every case runs as text and as trace.
CASES = {
    "default": [],
    "by-name-levels": ["--param", "pQuebra=3", "--param", "pNivelOrg=2", "--param", "poStep_1=1",
                       "--param", "pIdadeFinal=150"],
    "running-text": ["--param", "pQuebra=2", "--param", "pTipo=1", "--param", "pSomenteSF=1",
                     "--param", "pSomenteIR=2"],
}


def outputs(build, database):
    """(file name, arguments) of every output for one database (None: the demo)."""
    db = ["--db", database] if database else []
    tag = os.path.splitext(os.path.basename(database))[0] if database else "demo"
    for case, extra in CASES.items():
        for fmt in ("text", "trace"):
            yield f"{tag}.{case}.{fmt}", FIXED + db + extra + ["--format", fmt]


# The print time the page header shows: 23/12/2026 12:00 UTC.
ENVIRONMENT = dict(os.environ, SOURCE_DATE_EPOCH="1798027200")


def print_to(build, arguments, path):
    rwprint = os.path.join(build, "bin", "rwprint")
    subprocess.run([rwprint, *arguments, "--output", path], check=True, env=ENVIRONMENT)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["record", "check"])
    parser.add_argument("dir")
    parser.add_argument("--build", default="build")
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--scratch", default=None,
                        help="where check prints (default: DIR/check)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.makedirs(args.dir, exist_ok=True)
    manifest = os.path.join(args.dir, "manifest.json")

    if args.mode == "record":
        databases = [None]
        for size in [int(s) for s in args.sizes.split(",") if s]:
            path = os.path.join(args.dir, f"d{size}.db")
            if not os.path.exists(path):
                subprocess.run([os.path.join(build, "bin", "rwdemo"), path, "--dependents",
                                str(size)], check=True, stdout=subprocess.DEVNULL)
            databases.append(path)
        names = []
        for database in databases:
            for name, arguments in outputs(build, database):
                print_to(build, arguments, os.path.join(args.dir, name))
                names.append(name)
        with open(manifest, "w") as f:
            json.dump({"databases": databases, "outputs": names}, f, indent=1)
        print(f"recorded {len(names)} outputs in {args.dir}")
        return 0

    with open(manifest) as f:
        recorded = json.load(f)
    scratch = args.scratch or os.path.join(args.dir, "check")
    os.makedirs(scratch, exist_ok=True)
    differ = []
    for database in recorded["databases"]:
        for name, arguments in outputs(build, database):
            fresh = os.path.join(scratch, name)
            print_to(build, arguments, fresh)
            if not filecmp.cmp(fresh, os.path.join(args.dir, name), shallow=False):
                differ.append(name)
            else:
                os.remove(fresh)
    for name in differ:
        print(f"differs: {name} (kept in {scratch})")
    print(f"{len(differ)} of {len(recorded['outputs'])} outputs differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
