#!/usr/bin/python3
"""Register queries at scale: ours, SQLite (Python's sqlite3) and GDAL (ogrinfo -sql) on the same rows.

usage: bench/register/run.py BUILD_DIR [--rows N] [--runs N] [--keep DIR] [--no-ogr] [--prepare]
Generates the register with scriptorelia-tool, loads the same rows into SQLite from the tool's
CSV dump (one database plain, one with indexes on the columns queried), runs each query several
times warm and cold and prints medians and ratios.

SQLite is timed in this process with time.perf_counter around the statement and the fetch of all
its rows: warm on a connection that has run the query before, cold on a connection just opened
(the connection's opening counted; the file in the page cache, as ours is).
"""
import argparse
import datetime
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time


def sh(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def time_sqlite(path, sql, runs, cold_runs):
    """Medians in ms of the query warm and cold, and its row count."""
    colds = []
    rows = 0
    for _ in range(cold_runs):
        t = time.perf_counter()
        con = sqlite3.connect(path)
        rows = len(con.execute(sql).fetchall())
        colds.append((time.perf_counter() - t) * 1000)
        con.close()
    con = sqlite3.connect(path)
    con.execute(sql).fetchall()
    warms = []
    for _ in range(runs):
        t = time.perf_counter()
        con.execute(sql).fetchall()
        warms.append((time.perf_counter() - t) * 1000)
    con.close()
    return statistics.median(warms), statistics.median(colds), rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--peer-runs", type=int, default=5)
    ap.add_argument("--cold-runs", type=int, default=5)
    ap.add_argument("--keep")
    ap.add_argument("--no-ogr", action="store_true", help="leave GDAL out (slow at millions of rows)")
    ap.add_argument("--prepare", action="store_true", help="only generate the register and the databases")
    a = ap.parse_args()
    tool = os.path.join(a.build, "tools/scriptorelia-tool/scriptorelia-tool")
    bench = os.path.join(a.build, "bench/register/bench_register")
    work = a.keep or tempfile.mkdtemp(prefix="bench_register_")
    os.makedirs(work, exist_ok=True)
    dbf = os.path.join(work, "REGIS.DBF")
    db = os.path.join(work, "regis.db")
    today = datetime.date.today()
    first = datetime.date(today.year, 1, 1)
    try:
        if not os.path.exists(dbf):
            t = time.perf_counter()
            sh([tool, "generate", work, "--rows", str(a.rows), "--seed", "1", "--years", "1"])
            print("generated %d rows in %.1f s" % (a.rows, time.perf_counter() - t), file=sys.stderr)
        if not os.path.exists(db):
            csv = os.path.join(work, "regis.csv")
            with open(csv, "w") as out:
                subprocess.run([tool, "table", "dump", dbf], check=True, stdout=out)
            cols = ("IDREGIS INTEGER, NR INTEGER, DINDATA TEXT, MODINR INTEGER, FELINR INTEGER, CUSCAD TEXT, "
                    "DATASCAD TEXT, CURASP TEXT, DATARASP TEXT, SOLUT TEXT, DATASOLUT TEXT, PARTENER TEXT, "
                    "TIPUL INTEGER, NRPAG INTEGER, COMPART TEXT, CONTINUT TEXT, LIN1 TEXT, LIN2 TEXT, "
                    "DESTINATAR TEXT, EXTENSIE TEXT, LUCRARE TEXT")
            script = ("CREATE TABLE regis(%s);\n.import --csv --skip 1 %s regis\n"
                      "UPDATE regis SET DINDATA = substr(DINDATA,7,4)||'-'||substr(DINDATA,4,2)||'-'||substr(DINDATA,1,2);\n"
                      % (cols, csv))
            subprocess.run(["sqlite3", db], input=script, text=True, check=True)
            os.remove(csv)

        # The same rows with indexes on the columns the queries read: the peer is the faster of the two.
        idx = os.path.join(work, "regis_idx.db")
        if not os.path.exists(idx):
            shutil.copy(db, idx)
            subprocess.run(["sqlite3", idx], text=True, check=True,
                           input="CREATE INDEX i_date ON regis(DINDATA, NR);\n"
                                 "CREATE INDEX i_partener ON regis(PARTENER);\nANALYZE;\n")

        if a.prepare:
            return

        # Ours, warm, through the engine's API.
        out = sh([bench, work, str(a.runs)]).stdout
        ours = {}
        counts = {}
        for line in out.split("\n"):
            if line.strip():
                name, ms, rows = line.split()
                ours[name] = float(ms)
                counts[name] = int(rows)

        f_iso, t_iso = first.isoformat(), today.isoformat()
        f_ogr, t_ogr = first.strftime("%Y/%m/%d"), today.strftime("%Y/%m/%d")
        # OGR SQL compares a date field only as text ("YYYY/MM/DD").
        ogr_range = ("CAST(DINDATA AS CHARACTER(10)) >= '%s' AND CAST(DINDATA AS CHARACTER(10)) <= '%s'"
                     % (f_ogr, t_ogr))
        queries = {
            "a_issuer_prefix": (
                "SELECT IDREGIS FROM regis WHERE DINDATA BETWEEN '%s' AND '%s' AND PARTENER GLOB 'SC ALFA*' "
                "ORDER BY DINDATA, NR" % (f_iso, t_iso),
                "SELECT IDREGIS FROM REGIS WHERE %s AND PARTENER LIKE 'SC ALFA%%' "
                "ORDER BY DINDATA, NR" % ogr_range),
            "b_content_contains": (
                "SELECT IDREGIS FROM regis WHERE DINDATA BETWEEN '%s' AND '%s' AND upper(CONTINUT) LIKE '%%AUTORIZA%%' "
                "ORDER BY DINDATA, NR" % (f_iso, t_iso),
                "SELECT IDREGIS FROM REGIS WHERE %s AND CONTINUT LIKE '%%autoriza%%' "
                "ORDER BY DINDATA, NR" % ogr_range),
            "c_sort_issuer_desc": (
                "SELECT IDREGIS FROM regis WHERE DINDATA BETWEEN '%s' AND '%s' ORDER BY PARTENER DESC" % (f_iso, t_iso),
                "SELECT IDREGIS FROM REGIS WHERE %s ORDER BY PARTENER DESC" % ogr_range),
            "d_distinct_issuers": (
                "SELECT DISTINCT PARTENER FROM regis ORDER BY PARTENER",
                "SELECT DISTINCT PARTENER FROM REGIS ORDER BY PARTENER"),
        }
        sqlite, sqlite_cold, sqlite_kind, sqlite_cold_kind, ogr, sqlite_rows, ogr_rows = {}, {}, {}, {}, {}, {}, {}
        detail = {}
        for name, (sql, ogrsql) in queries.items():
            for kind, path in (("plain", db), ("indexed", idx)):
                warm, cold, rows = time_sqlite(path, sql, a.runs, a.cold_runs)
                detail[(name, kind)] = (warm, cold)
                if name not in sqlite or warm < sqlite[name]:
                    sqlite[name], sqlite_kind[name] = warm, kind
                if name not in sqlite_cold or cold < sqlite_cold[name]:
                    sqlite_cold[name], sqlite_cold_kind[name] = cold, kind
                if sqlite_rows.setdefault(name, rows) != rows:
                    raise SystemExit("sqlite: %s gives %d rows plain, %d indexed" % (name, sqlite_rows[name], rows))
            if a.no_ogr:
                ogr[name], ogr_rows[name] = float("nan"), -1
                continue
            times = []
            for i in range(max(1, a.peer_runs // 2) + 1):
                t = time.perf_counter()
                r = subprocess.run(["ogrinfo", "-ro", "-q", "-sql", ogrsql, dbf], check=True, capture_output=True,
                                   text=True)
                times.append((time.perf_counter() - t) * 1000)
                if "ERROR" in r.stderr:
                    raise SystemExit("ogrinfo: " + r.stderr.strip().split("\n")[0])
            ogr[name] = statistics.median(times[1:])
            ogr_rows[name] = len(re.findall(r"^OGRFeature", r.stdout, re.M))

        print("rows %d, runs %d (ogrinfo %d), warm; medians in ms; load average %.1f" % (
            a.rows, a.runs, a.peer_runs, os.getloadavg()[0]))
        print("floor: full read of the file (%d MB) %.1f ms" % (counts["floor_read"] // 1000000, ours["floor_read"]))
        print("%-20s %20s %8s %10s %10s %9s %10s" % ("query", "rows ours/sql/ogr", "ours", "sqlite3", "ogrinfo",
                                                  "x sqlite", "x ogrinfo"))
        for name in queries:
            rows = "%d/%d/%d" % (counts[name], sqlite_rows[name], ogr_rows[name])
            print("%-20s %20s %8.2f %10.2f %10.1f %9.1f %10.1f  (sqlite %s)" % (
                name, rows, ours[name], sqlite[name], ogr[name], sqlite[name] / ours[name], ogr[name] / ours[name],
                sqlite_kind[name]))
        print("cold: ours on a table just opened, nothing decoded; sqlite3 on a connection just opened "
              "(faster of indexed and plain)")
        for name in queries:
            cold = ours.get("cold_" + name)
            if cold is not None:
                print("%-20s %8.2f %10.2f %9.1f  (sqlite %s)" % ("cold " + name, cold, sqlite_cold[name],
                                                               sqlite_cold[name] / cold, sqlite_cold_kind[name]))
        print("sqlite in detail (warm/cold ms):")
        for name in queries:
            print("%-20s plain %8.2f/%8.2f  indexed %8.2f/%8.2f" % (
                name, *detail[(name, "plain")], *detail[(name, "indexed")]))
        for name in queries:
            if counts[name] != sqlite_rows[name] or (ogr_rows[name] >= 0 and ogr_rows[name] != counts[name]):
                raise SystemExit("row counts differ for %s" % name)
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
