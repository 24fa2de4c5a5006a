# Counts the register's statistics straight from the table with dbfread, independently of the
# program, and prints them in the layout of `scriptorelia-tool stats`.
# usage: statistics_witness.py DATA_DIR FROM TO MODE TYPE TODAY   (dates dd.mm.yyyy)
import datetime as dt
import math
import os
import re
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

# Romania's legal holidays by the labour law, each from the year it was made one; Orthodox Easter
# from a published table of its dates.
EASTER = {2017: (4, 16), 2018: (4, 8), 2019: (4, 28), 2020: (4, 19), 2021: (5, 2), 2022: (4, 24), 2023: (4, 16),
          2024: (5, 5), 2025: (4, 20), 2026: (4, 12), 2027: (5, 2), 2028: (4, 16), 2029: (4, 8), 2030: (4, 28),
          2031: (4, 13), 2032: (5, 2), 2033: (4, 24), 2034: (4, 9), 2035: (4, 29)}
FIXED = [((1, 1), 0), ((1, 2), 0), ((5, 1), 0), ((12, 1), 0), ((12, 25), 0), ((12, 26), 0), ((1, 6), 2024),
         ((1, 7), 2024), ((1, 24), 2017), ((6, 1), 2017), ((8, 15), 2008), ((11, 30), 2012)]
MOVABLE = [(0, 0), (1, 0), (-2, 2018), (49, 2008), (50, 2008)]

def legal(d):
    if any((d.month, d.day) == md and d.year >= since for md, since in FIXED):
        return True
    if d.year in EASTER:
        easter = dt.date(d.year, *EASTER[d.year])
    else:  # past the table: Gauss's Julian Easter moved to the Gregorian calendar
        y = d.year
        k = (19 * (y % 19) + 15) % 30
        julian = dt.date(y, 3, 21) + dt.timedelta(days=k + (2 * (y % 4) + 4 * (y % 7) + 6 * k + 6) % 7 + 1)
        easter = julian + dt.timedelta(days=y // 100 - y // 400 - 2)
    return any(d == easter + dt.timedelta(days=k) and d.year >= since for k, since in MOVABLE)

def working(d):
    return d.weekday() < 5 and d not in holidays and not legal(d)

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

FOLD = str.maketrans('ĂÂÎŞȘŢȚ', 'AAISSTT')

def group_key(text):
    return ' '.join(re.split('[ \t]+', text)).upper().translate(FOLD)

ALPHABET = 'aăâbcdefghiîjklmnopqrsştţuvwxyz'

def romanian(text):
    # Letters by their place in the Romanian alphabet, digits before them, blanks and signs first;
    # then the shorter text, then lower case before upper case, then the code points.
    def primary(c):
        low = c.lower().replace('ș', 'ş').replace('ț', 'ţ')
        if low in ALPHABET:
            return 3000 + ALPHABET.index(low)
        if c.isdigit():
            return 2000 + int(c)
        return 1000 + ord(c)
    return ([primary(c) for c in text], len(text), [c.isupper() for c in text], [ord(c) for c in text])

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
other = dict(inc)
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
    else:
        other[k] += 1
    per_type[num(r['TIPUL'])] = per_type.get(num(r['TIPUL']), 0) + 1
    kind = num(r['FELINR'])
    kind = kind if 1 <= kind <= 4 else 0
    per_kind[kind] = per_kind.get(kind, 0) + 1
    for col, bag in (('PARTENER', issuers), ('DESTINATAR', recipients)):
        text = (r[col] or '').strip(' \t')
        if text:
            forms = bag.setdefault(group_key(text), {})
            forms[text] = forms.get(text, 0) + 1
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
    groups = []
    for forms in bag.values():
        shown = sorted(forms.items(), key=lambda kv: (-kv[1], romanian(kv[0])))[0][0]
        groups.append((shown, sum(forms.values())))
    return sorted(groups, key=lambda g: (-g[1], romanian(g[0])))[:10]

text = 'Perioada %s - %s' % (frm.strftime('%d.%m.%Y'), to.strftime('%d.%m.%Y'))
if mode:
    text += ', ' + ['intrare', 'iesire'][mode - 1]
if typ:
    text += ', tipul ' + name(typ, types)
print(text)
print('Total: %d' % len(rows))
mm = lambda m: m.strftime('%m.%Y')
if any(other.values()):
    table('Pe luni', ['Luna', 'Intrare', 'Iesire', 'Mod nespecificat', 'Total'],
          [(mm(m), inc[key(m)], out[key(m)], other[key(m)], inc[key(m)] + out[key(m)] + other[key(m)]) for m in months])
else:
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
