#!/usr/bin/env python3
"""Whole-listing benchmark: rwprint against the sqlite3 shell.

Generates demo databases of several sizes, then, alternating the commands,
runs each several times under GNU time and prints Markdown tables of the
medians (wall time, peak memory, and rwprint's own --timings of its load and
of what follows it). Every size has two databases:

  four-join  the demo database, whose main query joins four tables
  one-table  its denormalized copy: the main query's rows in one table (with
             the small tables the org-chart lookup reads), printed through a
             catalog whose main query is SELECT * from that table

and for each of them:

  rwprint   the whole listing as text to a file, ordered by name
  peer      sqlite3 running the main query ORDER BY the report's keys,
            writing the rows to a file
  floor     sqlite3 stepping the main query and reading every column of
            every row, no sort, no output

rwprint runs with all the cores and with two (taskset -c 0,1); sqlite3 uses
one core either way, so the peer and the floor run once per round. On the
four-join database it also prints the listing ordered by code and, up to
--pdf-up-to dependents, as a PDF (all cores and two).

With --postgres (a connection string to a server where the bench may create
databases, or "auto" for a throwaway server of tests/runner/postgres/pg_server)
it also writes each size's demo into PostgreSQL and prints a further table:

  pg        rwprint from PostgreSQL, the whole listing as above
  pg peer   psql running the main query ORDER BY the report's keys into a file
  pg floor  COPY (main query) TO STDOUT into /dev/null

With --before BUILD it also times that build's rwprint on both databases
(all cores and two), for a same-machine comparison with an older commit.

Usage: bench/run.py [--build DIR] [--sizes 10000,100000,1000000] [--runs 5]
                    [--large-runs 3] [--pdf-up-to 1000000] [--work DIR]
                    [--postgres CONNECTION|auto] [--before BUILD]
The build directory must hold bin/rwprint, bin/rwdemo and lib/libMorvalde.so
(cmake --preset bench && cmake --build --preset bench). Sizes above 1 000 000
run --large-runs times.
"""
import argparse
import contextlib
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile

KEYS = "CodigoEmpresa, CodigoEstab, ClassifOrgan, CodigoFuncContr, CodigoDepend"
PG_KEYS = ", ".join(f'"{k}"' for k in KEYS.split(", "))
TWO_CORES = ["taskset", "-c", "0,1"]
TIMINGS = re.compile(r"timings: load ([0-9.]+) s .*print ([0-9.]+) s.*output ([0-9.]+) s")
# The one-table database's main query: the denormalized table as it is.
ONE_TABLE_QUERY = "SELECT * FROM Dependentes"


def query_columns(db, query):
    """The names of the columns `query` gives on database `db`."""
    with contextlib.closing(sqlite3.connect(f"file:{db}?mode=ro", uri=True)) as connection:
        return [column[0] for column in
                connection.execute(f"SELECT * FROM ({query}) LIMIT 0").description]


def timed(command, stdout=subprocess.DEVNULL):
    """Runs `command` under GNU time; returns (seconds, peak KiB, --timings or None)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        run = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", report.name] + command,
                             stdout=stdout, stderr=subprocess.PIPE, text=True, check=True)
        seconds, kib = report.read().split()[-2:]
        found = TIMINGS.search(run.stderr)
        phases = tuple(float(x) for x in found.groups()) if found else None
        return float(seconds), int(kib), phases


def one_table_database(flat, normalized, target):
    """The denormalized file `flat` with the lookup's tables of `normalized`."""
    if os.path.exists(target):
        return
    shutil.copyfile(flat, target + ".part")
    with contextlib.closing(sqlite3.connect(target + ".part")) as connection:
        connection.execute("ATTACH DATABASE ? AS normalized", (normalized,))
        for table in ("Empresa", "Estabelecimento", "Organograma"):
            (sql,) = connection.execute(
                "SELECT sql FROM normalized.sqlite_master WHERE type = 'table' AND name = ?",
                (table,)).fetchone()
            connection.execute(sql)
            connection.execute(f"INSERT INTO {table} SELECT * FROM normalized.{table}")
        connection.commit()
        connection.execute("DETACH DATABASE normalized")
    os.replace(target + ".part", target)


def one_table_catalog(queries, work):
    """A query catalog whose main query reads the one-table database."""
    catalog = os.path.join(work, "one-table-queries")
    os.makedirs(catalog, exist_ok=True)
    for name in os.listdir(queries):
        if not name.startswith("Dependentes."):
            shutil.copyfile(os.path.join(queries, name), os.path.join(catalog, name))
    with open(os.path.join(catalog, "Dependentes.sqlite.sql"), "w") as f:
        f.write(ONE_TABLE_QUERY + "\n")
    return catalog


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--large-runs", type=int, default=3)
    parser.add_argument("--pdf-up-to", type=int, default=1000000)
    parser.add_argument("--work", default=None)
    parser.add_argument("--postgres", default=None)
    parser.add_argument("--before", default=None)
    args = parser.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    server_state = None
    postgres = args.postgres
    if postgres == "auto":
        server_state = tempfile.mktemp(prefix="morvalde-bench-pg-")
        script = os.path.join(root, "tests", "runner", "postgres", "pg_server")
        subprocess.run([script, "start", server_state], check=True, stdout=subprocess.DEVNULL)
        with open(server_state) as f:
            postgres = f"host={f.read().strip()} user=postgres dbname=postgres"
    try:
        run_all(args, root, postgres)
    finally:
        if server_state:
            subprocess.run([os.path.join(root, "tests", "runner", "postgres", "pg_server"),
                            "stop", server_state], check=True, stdout=subprocess.DEVNULL)


def psql(connection, *arguments):
    return ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection] + list(arguments)


def floor_query(db, query):
    """Steps `query` reading every column of every row, and prints one number."""
    return ("SELECT sum(" + " + ".join(f"length({c})" for c in query_columns(db, query)) +
            f") FROM ({query});")


def run_all(args, root, postgres):
    build = os.path.abspath(args.build)
    rwprint = os.path.join(build, "bin", "rwprint")
    rwdemo = os.path.join(build, "bin", "rwdemo")
    queries = os.path.join(root, "runner", "bundled_report", "queries")
    with open(os.path.join(queries, "Dependentes.sqlite.sql")) as f:
        main_query = f.read().strip().rstrip(";")
    with open(os.path.join(queries, "Dependentes.postgresql.sql")) as f:
        pg_query = f.read().strip().rstrip(";")
    work = args.work or tempfile.mkdtemp(prefix="morvalde-bench-")
    os.makedirs(work, exist_ok=True)
    catalog = one_table_catalog(queries, work)
    before = os.path.join(os.path.abspath(args.before), "bin", "rwprint") if args.before else None

    sizes = [int(s) for s in args.sizes.split(",")]
    rows = []
    for n in sizes:
        db = os.path.join(work, f"deps-{n}.db")
        flat = os.path.join(work, f"flat-{n}.db")
        one = os.path.join(work, f"one-{n}.db")
        if not os.path.exists(db):
            subprocess.run([rwdemo, db, "--dependents", str(n)], check=True,
                           stdout=subprocess.DEVNULL)
        if not os.path.exists(flat):
            subprocess.run([rwdemo, flat, "--dependents", str(n), "--denormalized"], check=True,
                           stdout=subprocess.DEVNULL)
        one_table_database(flat, db, one)
        out = os.path.join(work, f"out-{n}")
        listing = ["--no-dialog", "--quiet", "--timings", "--format", "text",
                   "--param", "pDataEmissao=31/12/2026", "--param", "pIdadeInicial=0",
                   "--param", "pIdadeFinal=150", "--param", "pQuebra=3",
                   "--param", "pNivelOrg=2", "--param", "pTipo=2",
                   "--param", "pSomenteSF=0", "--param", "pSomenteIR=0",
                   "--output", out + ".txt", "--param", "poStep_1=1"]
        join = [rwprint, "--db", db] + listing
        single = [rwprint, "--db", one, "--queries", catalog] + listing
        commands = {
            "join": join,
            "join 2c": TWO_CORES + join,
            "one": single,
            "one 2c": TWO_CORES + single,
            "codes": join + ["--param", "poStep_1=0"],
            "join peer": ["sqlite3", db, ".output " + out + ".sql",
                          f"SELECT * FROM ({main_query}) ORDER BY {KEYS};"],
            "join floor": ["sqlite3", db, floor_query(db, main_query)],
            "one peer": ["sqlite3", one, ".output " + out + ".sql",
                         f"SELECT * FROM ({ONE_TABLE_QUERY}) ORDER BY {KEYS};"],
            "one floor": ["sqlite3", one, floor_query(one, ONE_TABLE_QUERY)],
        }
        if n <= args.pdf_up_to:
            pdf = join + ["--format", "pdf", "--output", out + ".pdf"]
            commands["pdf"] = pdf
            commands["pdf 2c"] = TWO_CORES + pdf
        if before:
            commands["before join"] = [before] + join[1:]
            commands["before join 2c"] = TWO_CORES + [before] + join[1:]
            commands["before one"] = [before] + single[1:]
            commands["before one 2c"] = TWO_CORES + [before] + single[1:]
        if postgres:
            target = f"{postgres} dbname=bench{n}"
            subprocess.run(psql(postgres, "-c", f"DROP DATABASE IF EXISTS bench{n}",
                                "-c", f"CREATE DATABASE bench{n}"), check=True)
            subprocess.run([rwdemo, "--db", target, "--dependents", str(n)], check=True,
                           stdout=subprocess.DEVNULL)
            pg = [rwprint, "--db", target] + listing
            commands["pg"] = pg
            commands["pg 2c"] = TWO_CORES + pg
            commands["pg peer"] = psql(target, "-A", "-t", "-o", out + ".pgsql", "-c",
                                       f"SELECT * FROM ({pg_query}) q ORDER BY {PG_KEYS}")
            commands["pg floor"] = psql(target, "-c", f"COPY ({pg_query}) TO STDOUT")
        runs = args.runs if n <= 1000000 else args.large_runs
        samples = {name: [] for name in commands}
        for _ in range(runs):
            for name, command in commands.items():
                samples[name].append(timed(command))
        median = {}
        for name, v in samples.items():
            phases = [p for _, _, p in v if p]
            median[name] = (statistics.median(s for s, _, _ in v),
                            statistics.median(k for _, k, _ in v),
                            tuple(statistics.median(p[i] for p in phases) for i in range(3))
                            if phases else None)
        rows.append((n, median, os.path.getsize(one)))
        print(f"{n}: " + ", ".join(f"{k} {v[0]:.3f}s {v[1] / 1024:.0f}MiB"
                                   for k, v in median.items()), file=sys.stderr)
        if postgres:
            subprocess.run(psql(postgres, "-c", f"DROP DATABASE IF EXISTS bench{n}"), check=True)
    print_tables(rows, postgres, before)


def ratio(a, b):
    """a / b to two places; a dash where b is too short for GNU time (10 ms)."""
    return f"{a / b:.2f}" if b > 0 else "-"


def print_tables(rows, postgres, before):
    print("| dependents | main query | cores | rwprint | sqlite3 sort (peer) | rwprint/peer "
          "| floor | rwprint/floor | load | load/floor | after load | µs per dependent "
          "| peak memory | one-table file | memory/file |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for n, m, one_size in rows:
        for case, label in (("one", "one table"), ("join", "four joins")):
            peer, floor = m[case + " peer"], m[case + " floor"]
            for suffix, cores in (("", "all"), (" 2c", "2")):
                run = m[case + suffix]
                load, printing, output = run[2] or (float("nan"),) * 3
                print(f"| {n:,} | {label} | {cores} | {run[0]:.2f} s | {peer[0]:.2f} s "
                      f"| {ratio(run[0], peer[0])} | {floor[0]:.2f} s | {ratio(run[0], floor[0])} "
                      f"| {load:.2f} s | {ratio(load, floor[0])} | {printing + output:.2f} s "
                      f"| {run[0] / n * 1e6:.2f} | {run[1] / 1024:.0f} MiB "
                      f"| {one_size / 2**20:.0f} MiB | {run[1] * 1024 / one_size:.2f} |")
    if len(rows) > 1:
        print()
        print("| dependents | main query | cores | µs per dependent | against the "
              f"{rows[-2][0]:,} row | memory/file |")
        print("|---|---|---|---|---|---|")
        (small, ms, small_size), (large, ml, large_size) = rows[-2], rows[-1]
        for case, label in (("one", "one table"), ("join", "four joins")):
            for suffix, cores in (("", "all"), (" 2c", "2")):
                a, b = ms[case + suffix], ml[case + suffix]
                print(f"| {large:,} | {label} | {cores} | {b[0] / large * 1e6:.2f} "
                      f"| {ratio(b[0] / large, a[0] / small)} "
                      f"| {b[1] * 1024 / large_size:.2f} |")
    print()
    print("| dependents | cores | by code | PDF | PDF/text | PDF peak memory |")
    print("|---|---|---|---|---|---|")
    for n, m, _ in rows:
        if "pdf" not in m:
            continue
        for suffix, cores in (("", "all"), (" 2c", "2")):
            text, pdf = m["join" + suffix], m["pdf" + suffix]
            codes = f"{m['codes'][0]:.2f} s" if not suffix else ""
            print(f"| {n:,} | {cores} | {codes} | {pdf[0]:.2f} s | {ratio(pdf[0], text[0])} "
                  f"| {pdf[1] / 1024:.0f} MiB |")
    if before:
        print()
        print("| dependents | main query | cores | before | now | now/before "
              "| load before / now | after load before / now |")
        print("|---|---|---|---|---|---|---|---|")
        for n, m, _ in rows:
            for case, label in (("one", "one table"), ("join", "four joins")):
                for suffix, cores in (("", "all"), (" 2c", "2")):
                    old, new = m["before " + case + suffix], m[case + suffix]
                    op, np_ = old[2] or (float("nan"),) * 3, new[2] or (float("nan"),) * 3
                    print(f"| {n:,} | {label} | {cores} | {old[0]:.2f} s | {new[0]:.2f} s "
                          f"| {ratio(new[0], old[0])} | {op[0]:.2f} / {np_[0]:.2f} s "
                          f"| {op[1] + op[2]:.2f} / {np_[1] + np_[2]:.2f} s |")
    if postgres:
        print()
        print("| dependents | cores | rwprint from PostgreSQL | psql sort | COPY | rwprint/sort "
              "| rwprint/COPY | load | after load | rwprint peak memory |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        for n, m, _ in rows:
            peer, floor = m["pg peer"], m["pg floor"]
            for suffix, cores in (("", "all"), (" 2c", "2")):
                pg = m["pg" + suffix]
                load, printing, output = pg[2] or (float("nan"),) * 3
                print(f"| {n:,} | {cores} | {pg[0]:.2f} s | {peer[0]:.2f} s | {floor[0]:.2f} s "
                      f"| {ratio(pg[0], peer[0])} | {ratio(pg[0], floor[0])} | {load:.2f} s "
                      f"| {printing + output:.2f} s | {pg[1] / 1024:.0f} MiB |")


if __name__ == "__main__":
    main()
