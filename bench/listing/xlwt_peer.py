# The peer: python3-xlwt writing the same rows as the listing (values as the listing writes
# them: texts, numbers, dates as day numbers with a date format, 0 as an empty cell).
import datetime
import resource
import sys
import time

import xlwt

TYPES = ["Cerere", "Adresa", "Factura", "Contract", "Notificare", "Sesizare"]
MODES = ["", "intrare", "iesire"]
KINDS = ["", "direct", "fax", "e-mail", "scrisoare"]


def rows(n):
    start = datetime.date(2026, 1, 1)
    for i in range(n):
        d = start + datetime.timedelta(days=i // 200)
        day = (d - datetime.date(1899, 12, 30)).days
        fmt = lambda x: x.strftime("%d.%m.%Y")
        yield [i + 1, day, MODES[1 + i % 2], KINDS[1 + i % 4],
               fmt(d + datetime.timedelta(days=10)) if i % 3 else "-", "-",
               fmt(d + datetime.timedelta(days=5)) if i % 2 else "-",
               "Partener %d" % (i % 500), TYPES[i % 6], "Destinatar %d" % (i % 300),
               "Continutul inregistrarii %d, privind cererea de aviz" % i, "Persoana %d" % (i % 50),
               "Compartiment %d" % (i % 20), "%d/A" % (i * 7 % 10000), i % 5, "Rezolvat" if i % 2 else ""]


def main():
    n, out = int(sys.argv[1]), sys.argv[2]
    t = time.perf_counter()
    book = xlwt.Workbook()
    sheet = book.add_sheet("ModelR")
    plain = xlwt.easyxf("font: name Arial Narrow, height 160; align: horiz center, wrap on")
    date = xlwt.easyxf("font: name Arial Narrow, height 160; align: horiz center", num_format_str="m/d/yy")
    for r, row in enumerate(rows(n), start=7):
        for c, v in enumerate(row):
            if v == 0 or v == "":
                sheet.write(r, c, "", plain)
            else:
                sheet.write(r, c, v, date if c == 1 else plain)
    book.save(out)
    seconds = time.perf_counter() - t
    print("rows %d seconds %.3f peak_rss_kb %d" % (n, seconds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))


main()
