# Reads a listing back with an independent reader and prints, as JSON, per sheet: its name, the
# text of the header cells (rows 1 to `header`, every column), and column A from row `header` + 1
# on as runs of consecutive whole numbers ([first, last], ...), with the count of cells that are
# not whole numbers. Usage: read_sheets.py xlrd|xlsx FILE HEADER_ROWS
import json
import sys
import zipfile
import xml.etree.ElementTree as ET


def runs_of(values):
    runs, odd = [], 0
    for v in values:
        if not isinstance(v, float) or v != int(v):
            odd += 1
            continue
        v = int(v)
        if runs and runs[-1][1] + 1 == v:
            runs[-1][1] = v
        else:
            runs.append([v, v])
    return runs, odd


def text(v):
    if isinstance(v, float):
        return str(int(v)) if v == int(v) else str(v)
    return v


def with_xlrd(path, header):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    out = []
    for s in book.sheets():
        heads = [[text(s.cell_value(r, c)) for c in range(s.ncols)] for r in range(min(header, s.nrows))]
        runs, odd = runs_of([s.cell_value(r, 0) for r in range(header, s.nrows)])
        out.append({"name": s.name, "header": heads, "runs": runs, "odd": odd,
                    "merged": sorted([list(m) for m in s.merged_cells]),
                    "widths": {str(c): i.width for c, i in s.colinfo_map.items()},
                    "frozen": [s.panes_are_frozen, s.horz_split_pos]})
    return out


NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"


def col_row(ref):
    letters = "".join(ch for ch in ref if ch.isalpha())
    col = 0
    for ch in letters:
        col = col * 26 + ord(ch) - 64
    return col - 1, int(ref[len(letters):]) - 1


def with_xlsx(path, header):
    z = zipfile.ZipFile(path)
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
            shared.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
    rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
    out = []
    for sh in ET.fromstring(z.read("xl/workbook.xml")).find("m:sheets", NS):
        target = rels[sh.get(REL)]
        cells = {}
        for c in ET.fromstring(z.read("xl/" + target.lstrip("/").replace("xl/", ""))).iter("{%s}c" % NS["m"]):
            v = c.find("m:v", NS)
            if v is None:
                continue
            value = shared[int(v.text)] if c.get("t") == "s" else (v.text if c.get("t") == "str" else float(v.text))
            cells[col_row(c.get("r"))] = value
        nrows = max((r for _, r in cells), default=-1) + 1
        ncols = max((c for c, _ in cells), default=-1) + 1
        heads = [[text(cells.get((c, r), "")) for c in range(ncols)] for r in range(min(header, nrows))]
        runs, odd = runs_of([cells.get((0, r), "") for r in range(header, nrows)])
        out.append({"name": sh.get("name"), "header": heads, "runs": runs, "odd": odd})
    return out


mode, path, header = sys.argv[1], sys.argv[2], int(sys.argv[3])
print(json.dumps((with_xlrd if mode == "xlrd" else with_xlsx)(path, header), sort_keys=True))
