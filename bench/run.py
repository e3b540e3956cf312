#!/usr/bin/env python3
"""Whole-listing benchmark: rwprint against the sqlite3 shell.

Generates demo databases of several sizes, then, alternating the commands,
runs each several times under GNU time and prints a Markdown table of the
medians (wall time and peak memory):

  full      rwprint, whole listing as text to a file, ordered by name
  codes     the same, ordered by code ("poStep_1" 0)
  pdf       the listing of full as a PDF file
  peer      sqlite3 running the main query ORDER BY the report's keys,
            writing the rows to a file
  floor     sqlite3 reading every column of every row, no sort, no output

With --postgres (a connection string to a server where the bench may create
databases, or "auto" for a throwaway server of tests/runner/postgres/pg_server)
it also writes each size's demo into PostgreSQL and prints a second table:

  pg        rwprint from PostgreSQL, the whole listing as "full" above
  pg peer   psql running the main query ORDER BY the report's keys into a file
  pg floor  COPY (main query) TO STDOUT into /dev/null

Usage: bench/run.py [--build DIR] [--sizes 10000,100000,1000000] [--runs 5]
                    [--work DIR] [--postgres CONNECTION|auto]
The build directory must hold bin/rwprint, bin/rwdemo and lib/libMorvalde.so
(cmake --preset bench && cmake --build --preset bench).
"""
import argparse
import contextlib
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile

KEYS = "CodigoEmpresa, CodigoEstab, ClassifOrgan, CodigoFuncContr, CodigoDepend"
PG_KEYS = ", ".join(f'"{k}"' for k in KEYS.split(", "))


def query_columns(db, query):
    """The names of the columns `query` gives on database `db`."""
    with contextlib.closing(sqlite3.connect(f"file:{db}?mode=ro", uri=True)) as connection:
        return [column[0] for column in
                connection.execute(f"SELECT * FROM ({query}) LIMIT 0").description]


def timed(command, stdout=subprocess.DEVNULL):
    """Runs `command` under GNU time; returns (seconds, peak KiB)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", report.name] + command,
                       stdout=stdout, stderr=subprocess.DEVNULL, check=True)
        seconds, kib = report.read().split()[-2:]
        return float(seconds), int(kib)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default=None)
    parser.add_argument("--postgres", default=None)
    args = parser.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(args.build)
    rwprint = os.path.join(build, "bin", "rwprint")
    rwdemo = os.path.join(build, "bin", "rwdemo")
    queries = os.path.join(root, "runner", "bundled_report", "queries")
    with open(os.path.join(queries, "Dependentes.sqlite.sql")) as f:
        main_query = f.read().strip().rstrip(";")
    with open(os.path.join(queries, "Dependentes.postgresql.sql")) as f:
        pg_query = f.read().strip().rstrip(";")
    server_state = None
    postgres = args.postgres
    if postgres == "auto":
        server_state = tempfile.mktemp(prefix="morvalde-bench-pg-")
        script = os.path.join(root, "tests", "runner", "postgres", "pg_server")
        subprocess.run([script, "start", server_state], check=True, stdout=subprocess.DEVNULL)
        with open(server_state) as f:
            postgres = f"host={f.read().strip()} user=postgres dbname=postgres"
    try:
        run_all(args, root, build, rwprint, rwdemo, main_query, pg_query, postgres)
    finally:
        if server_state:
            subprocess.run([os.path.join(root, "tests", "runner", "postgres", "pg_server"),
                            "stop", server_state], check=True, stdout=subprocess.DEVNULL)


def psql(connection, *arguments):
    return ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection] + list(arguments)


def run_all(args, root, build, rwprint, rwdemo, main_query, pg_query, postgres):
    work = args.work or tempfile.mkdtemp(prefix="morvalde-bench-")
    os.makedirs(work, exist_ok=True)

    sizes = [int(s) for s in args.sizes.split(",")]
    rows = []
    for n in sizes:
        db = os.path.join(work, f"deps-{n}.db")
        flat = os.path.join(work, f"flat-{n}.db")
        if not os.path.exists(db):
            subprocess.run([rwdemo, db, "--dependents", str(n)], check=True)
        if not os.path.exists(flat):
            subprocess.run([rwdemo, flat, "--dependents", str(n), "--denormalized"], check=True)
        out = os.path.join(work, f"out-{n}")
        listing = [rwprint, "--db", db, "--no-dialog", "--quiet", "--format", "text",
                   "--param", "pDataEmissao=31/12/2026", "--param", "pIdadeInicial=0",
                   "--param", "pIdadeFinal=150", "--param", "pQuebra=3",
                   "--param", "pNivelOrg=2", "--param", "pTipo=2",
                   "--param", "pSomenteSF=0", "--param", "pSomenteIR=0",
                   "--output", out + ".txt"]
        commands = {
            "full": listing + ["--param", "poStep_1=1"],
            "codes": listing + ["--param", "poStep_1=0"],
            "pdf": listing + ["--param", "poStep_1=1", "--format", "pdf",
                              "--output", out + ".pdf"],
            "peer": ["sqlite3", db, ".output " + out + ".sql",
                     f"SELECT * FROM ({main_query}) ORDER BY {KEYS};"],
            "floor": ["sqlite3", db, "SELECT sum(" + " + ".join(
                f"length({c})" for c in query_columns(db, main_query)) +
                f") FROM ({main_query});"],
        }
        if postgres:
            target = f"{postgres} dbname=bench{n}"
            subprocess.run(psql(postgres, "-c", f"DROP DATABASE IF EXISTS bench{n}",
                                "-c", f"CREATE DATABASE bench{n}"), check=True)
            subprocess.run([rwdemo, "--db", target, "--dependents", str(n)], check=True,
                           stdout=subprocess.DEVNULL)
            pg_listing = [a if a != db else target for a in listing]
            commands["pg"] = pg_listing + ["--param", "poStep_1=1"]
            commands["pg peer"] = psql(target, "-A", "-t", "-o", out + ".pgsql", "-c",
                                       f"SELECT * FROM ({pg_query}) q ORDER BY {PG_KEYS}")
            commands["pg floor"] = psql(target, "-c", f"COPY ({pg_query}) TO STDOUT")
        samples = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, command in commands.items():
                samples[name].append(timed(command))
        median = {name: (statistics.median(s for s, _ in v), statistics.median(k for _, k in v))
                  for name, v in samples.items()}
        rows.append((n, median, os.path.getsize(flat)))
        print(f"{n}: " + ", ".join(f"{k} {v[0]:.3f}s {v[1] / 1024:.0f}MiB"
                                   for k, v in median.items()), file=sys.stderr)

    print(f"| dependents | rwprint | by code | sqlite3 sort | sqlite3 scan | rwprint/sort "
          f"| rwprint/scan | µs per dependent | peak memory | flat file | memory/file "
          f"| PDF | PDF/text | PDF peak memory |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for n, m, flat_size in rows:
        full, codes, peer, floor, pdf = m["full"], m["codes"], m["peer"], m["floor"], m["pdf"]
        print(f"| {n:,} | {full[0]:.2f} s | {codes[0]:.2f} s | {peer[0]:.2f} s | {floor[0]:.2f} s "
              f"| {full[0] / peer[0]:.2f} | {full[0] / floor[0]:.2f} "
              f"| {full[0] / n * 1e6:.2f} | {full[1] / 1024:.0f} MiB "
              f"| {flat_size / 2**20:.0f} MiB | {full[1] * 1024 / flat_size:.2f} "
              f"| {pdf[0]:.2f} s | {pdf[0] / full[0]:.2f} | {pdf[1] / 1024:.0f} MiB |")
    if postgres:
        print()
        print("| dependents | rwprint from PostgreSQL | psql sort | COPY | rwprint/sort "
              "| rwprint/COPY | rwprint peak memory |")
        print("|---|---|---|---|---|---|---|")
        for n, m, _ in rows:
            pg, peer, floor = m["pg"], m["pg peer"], m["pg floor"]
            print(f"| {n:,} | {pg[0]:.2f} s | {peer[0]:.2f} s | {floor[0]:.2f} s "
                  f"| {pg[0] / peer[0]:.2f} | {pg[0] / floor[0]:.2f} | {pg[1] / 1024:.0f} MiB |")


if __name__ == "__main__":
    main()
