# Counts the register's statistics straight from the table with dbfread, independently of the
# program, and prints them in the layout of `scriptorelia-tool stats`.
# usage: statistics_witness.py DATA_DIR FROM TO MODE TYPE TODAY   (dates dd.mm.yyyy)
import datetime as dt
import math
import os
import sys

import dbfread

data, frm, to, mode, typ, today = sys.argv[1:7]
day = lambda s: dt.datetime.strptime(s, '%d.%m.%Y').date()
frm, to, today, mode, typ = day(frm), day(to), day(today), int(mode), int(typ)

def find(name):
    for f in os.listdir(data):
        if f.lower() == name.lower():
            return os.path.join(data, f)
    return None

types = ['adeverinta', 'adresa', 'altele', 'aviz', 'cerere', 'factura']
if find('Tip.txt'):
    types = open(find('Tip.txt'), encoding='cp1250').read().replace('\r', '').split('\n')
    while types and types[-1] == '':
        types.pop()
holidays = set()
if find('Sarbatori.txt'):
    for line in open(find('Sarbatori.txt'), encoding='cp1250'):
        line = line.strip()
        if line and not line.startswith('#'):
            holidays.add(day(line))

def working(d):
    return d.weekday() < 5 and d not in holidays

def moved(d):
    while not working(d):
        d += dt.timedelta(days=1)
    return d

def num(v):
    return int(v) if v is not None else 0

def yes(v):
    return (v or '').startswith('D')

def name(code, names):
    if 1 <= code <= len(names):
        return names[code - 1]
    return 'nespecificat' if code == 0 else '[%d]' % code

rows = [r for r in dbfread.DBF(find('REGIS.DBF'), encoding='cp1250')
        if r['DINDATA'] is not None and frm <= r['DINDATA'] <= to
        and (mode == 0 or num(r['MODINR']) == mode) and (typ == 0 or num(r['TIPUL']) == typ)]

months = []
m = dt.date(frm.year, frm.month, 1)
while m <= to:
    months.append(m)
    m = dt.date(m.year + (m.month == 12), m.month % 12 + 1, 1)
key = lambda d: (d.year, d.month)
inc = {key(m): 0 for m in months}
out = dict(inc)
days = {key(m): [] for m in months}
per_type, per_kind, issuers, recipients = {}, {}, {}, {}
on_time = late = overdue = open_ = none = before = 0
for r in rows:
    k = key(r['DINDATA'])
    md = num(r['MODINR'])
    if md == 1:
        inc[k] += 1
    elif md == 2:
        out[k] += 1
    per_type[num(r['TIPUL'])] = per_type.get(num(r['TIPUL']), 0) + 1
    kind = num(r['FELINR'])
    kind = kind if 1 <= kind <= 4 else 0
    per_kind[kind] = per_kind.get(kind, 0) + 1
    for col, bag in (('PARTENER', issuers), ('DESTINATAR', recipients)):
        text = (r[col] or '').strip()
        if text:
            bag[text] = bag.get(text, 0) + 1
    solved = yes(r['SOLUT'])
    if solved and r['DATASOLUT'] is not None:
        n = (r['DATASOLUT'] - r['DINDATA']).days
        if n < 0:
            before += 1
        else:
            days[k].append(n)
    deadlines = [r[d] for t, d in (('CUSCAD', 'DATASCAD'), ('CURASP', 'DATARASP')) if yes(r[t]) and r[d] is not None]
    if not deadlines:
        none += 1
        continue
    due = moved(min(deadlines))
    if solved:
        if r['DATASOLUT'] is not None and r['DATASOLUT'] > due:
            late += 1
        else:
            on_time += 1
    elif due < today:
        overdue += 1
    else:
        open_ += 1

def rank(values, p):
    if not values:
        return '-'
    values = sorted(values)
    return str(values[max(1, math.ceil(p * len(values) - 1e-9)) - 1])

def table(title, heads, lines):
    print()
    print('== %s ==' % title)
    print(' | '.join(heads))
    for line in lines:
        print(' | '.join(str(x) for x in line))

def top(bag):
    return sorted(bag.items(), key=lambda kv: (-kv[1], [ord(c) for c in kv[0]]))[:10]

text = 'Perioada %s - %s' % (frm.strftime('%d.%m.%Y'), to.strftime('%d.%m.%Y'))
if mode:
    text += ', ' + ['intrare', 'iesire'][mode - 1]
if typ:
    text += ', tipul ' + name(typ, types)
print(text)
print('Total: %d' % len(rows))
mm = lambda m: m.strftime('%m.%Y')
table('Pe luni', ['Luna', 'Intrare', 'Iesire', 'Total'],
      [(mm(m), inc[key(m)], out[key(m)], inc[key(m)] + out[key(m)]) for m in months])
table('Pe tipuri', ['Tipul', 'Inregistrari'], [(name(c, types), n) for c, n in sorted(per_type.items())])
kinds = ['direct', 'fax', 'e-mail', 'scrisoare']
table('Pe feluri', ['Felul', 'Inregistrari'],
      [(kinds[i - 1], per_kind.get(i, 0)) for i in range(1, 5)] + ([('nespecificat', per_kind[0])] if per_kind.get(0) else []))
table('Emitenti', ['Emitent', 'Inregistrari'], top(issuers))
table('Destinatari', ['Destinatar', 'Inregistrari'], top(recipients))
table('Termene', ['Situatia', 'Inregistrari'],
      [('Solutionate la termen', on_time), ('Solutionate cu intarziere', late),
       ('Nesolutionate, termen depasit', overdue), ('Nesolutionate, in termen', open_),
       ('Fara termen', none), ('Solutie datata inaintea inregistrarii', before)])
table('Zile pana la solutie', ['Luna', 'Solutionate', 'Mediana (zile)', 'Percentila 90 (zile)'],
      [(mm(m), len(days[key(m)]), rank(days[key(m)], 0.5), rank(days[key(m)], 0.9)) for m in months])
