#!/usr/bin/python3
"""Register queries at scale: ours, SQLite (sqlite3 shell) and GDAL (ogrinfo -sql) on the same rows.

usage: bench/register/run.py BUILD_DIR [--rows N] [--runs N] [--keep DIR]
Generates the register with scriptorelia-tool, loads the same rows into SQLite from the tool's
CSV dump, runs each query several times warm and prints medians and ratios.
"""
import argparse
import datetime
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def sh(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--peer-runs", type=int, default=5)
    ap.add_argument("--keep")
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
        sqlite, sqlite_cold, sqlite_kind, ogr, sqlite_rows, ogr_rows = {}, {}, {}, {}, {}, {}
        for name, (sql, ogrsql) in queries.items():
            script = ".output /dev/null\n.timer on\n" + (sql + ";\n") * (a.peer_runs + 1)
            for kind, path in (("plain", db), ("indexed", idx)):
                # Cold: the first run in a shell just started (the file in the page cache, as ours).
                colds, warms = [], []
                for i in range(3):
                    r = subprocess.run(["sqlite3", path], input=script, text=True, capture_output=True, check=True)
                    times = [float(x) * 1000 for x in re.findall(r"Run Time: real ([0-9.]+)", r.stdout + r.stderr)]
                    colds.append(times[0])
                    warms.extend(times[1:])
                warm, cold = statistics.median(warms), statistics.median(colds)
                if name not in sqlite or warm < sqlite[name]:
                    sqlite[name], sqlite_kind[name] = warm, kind
                sqlite_cold[name] = min(cold, sqlite_cold.get(name, cold))
            r = subprocess.run(["sqlite3", db], input="SELECT count(*) FROM (%s);\n" % sql, text=True,
                               capture_output=True, check=True)
            sqlite_rows[name] = int(r.stdout.strip())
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

        print("rows %d, runs %d (peers %d), warm; medians in ms" % (a.rows, a.runs, a.peer_runs))
        print("floor: full read of the file (%d MB) %.1f ms" % (counts["floor_read"] // 1000000, ours["floor_read"]))
        print("%-20s %20s %8s %10s %10s %9s %10s" % ("query", "rows ours/sql/ogr", "ours", "sqlite3", "ogrinfo",
                                                  "x sqlite", "x ogrinfo"))
        for name in queries:
            rows = "%d/%d/%d" % (counts[name], sqlite_rows[name], ogr_rows[name])
            print("%-20s %20s %8.2f %10.2f %10.1f %9.1f %10.1f  (sqlite %s)" % (
                name, rows, ours[name], sqlite[name], ogr[name], sqlite[name] / ours[name], ogr[name] / ours[name],
                sqlite_kind[name]))
        print("cold: ours on a table just opened, nothing decoded; sqlite3 the first run in a shell just started "
              "(faster of indexed and plain)")
        for name in queries:
            cold = ours.get("cold_" + name)
            if cold is not None:
                print("%-20s %8.2f %10.2f %9.1f" % ("cold " + name, cold, sqlite_cold[name], sqlite_cold[name] / cold))
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
