#!/usr/bin/python3
"""Writes a representative data folder: a register table REGIS.DBF of N rows in the dBase IV layout
of the registrations table (642-byte records), its production index, the settings file, the types
file, the users store and a listing template. Deterministic for a given seed."""
import argparse
import os
import random
import struct

FIELDS = [  # name, type, width
    ('IDREGIS', 'N', 10), ('NR', 'N', 12), ('DINDATA', 'D', 8), ('MODINR', 'N', 6), ('FELINR', 'N', 6),
    ('CUSCAD', 'C', 1), ('DATASCAD', 'D', 8), ('CURASP', 'C', 1), ('DATARASP', 'D', 8), ('SOLUT', 'C', 1),
    ('DATASOLUT', 'D', 8), ('PARTENER', 'C', 50), ('TIPUL', 'N', 6), ('NRPAG', 'N', 6), ('COMPART', 'C', 50),
    ('CONTINUT', 'C', 254), ('LIN1', 'C', 50), ('LIN2', 'C', 50), ('DESTINATAR', 'C', 50),
    ('EXTENSIE', 'C', 6), ('LUCRARE', 'C', 50),
]

ORGS = ['PRIMARIA', 'CONSILIUL LOCAL', 'DIRECTIA SANITARA', 'INSPECTORATUL SCOLAR', 'CASA DE PENSII',
        'AGENTIA JUDETEANA', 'SC {} SRL', 'SC {} SA', 'ASOCIATIA {}', 'PREFECTURA']
PLACES = ['CLUJ', 'IASI', 'BRASOV', 'SIBIU', 'ORADEA', 'ARAD', 'BACAU', 'SUCEAVA', 'TIMIS', 'CONSTANTA',
          'GALATI', 'PITESTI', 'DEVA', 'ALBA', 'BISTRITA', 'ZALAU']
PEOPLE = ['POPESCU ION', 'IONESCU MARIA', 'POP ANA', 'RADU GHEORGHE', 'STAN ELENA', 'DUMITRU VASILE',
          'CONSTANTIN IOANA', 'MARIN DAN', 'TUDOR MIHAELA', 'STOICA ADRIAN', 'MOLDOVAN CRISTINA', 'LUCA PAUL']
DEPTS = ['SECRETARIAT', 'CONTABILITATE', 'RESURSE UMANE', 'JURIDIC', 'ACHIZITII', 'URBANISM', 'ARHIVA',
         'RELATII CU PUBLICUL']
SUBJECTS = ['Cerere eliberare certificat de urbanism', 'Adresa privind situatia platilor restante',
            'Raspuns la solicitarea nr. {}', 'Notificare termen de depunere a declaratiilor',
            'Invitatie la sedinta din {}', 'Contestatie impotriva deciziei nr. {}',
            'Solicitare informatii de interes public', 'Proces verbal de receptie a lucrarilor',
            'Referat de necesitate pentru achizitia de {}', 'Petitie privind iluminatul public pe strada {}',
            'Adeverinta de venit pentru anul {}', 'Raport de activitate trimestrul {}']
THINGS = ['birotica', 'mobilier', 'calculatoare', 'combustibil', 'servicii de curatenie', 'materiale']
STREETS = ['Mihai Eminescu', 'Avram Iancu', 'Unirii', 'Libertatii', 'Republicii', 'Gării', 'Florilor']
WAYS = ['', '', 'Rezolvat favorabil', 'Clasat', 'Raspuns transmis prin posta', 'Redirectionat', 'In lucru']


def day_text(day):
    # day number from 1899-12-30 to YYYYMMDD, for dates between 2005 and 2025
    import datetime
    d = datetime.date(1899, 12, 30) + datetime.timedelta(days=day)
    return d.strftime('%Y%m%d').encode()


def table(path, rows, seed):
    rnd = random.Random(seed)
    record_size = 1 + sum(w for _, _, w in FIELDS)
    header_size = 32 + 32 * len(FIELDS) + 1
    orgs = []
    for _ in range(400):
        o = rnd.choice(ORGS)
        orgs.append((o.format(rnd.choice(PLACES)) if '{}' in o else o + ' ' + rnd.choice(PLACES)))
    own = 'PRIMARIA MUNICIPIULUI EXEMPLU'
    with open(path, 'wb') as f:
        head = bytearray(32)
        head[0] = 0x03
        head[1:4] = bytes([124, 5, 6])
        struct.pack_into('<IHH', head, 4, rows, header_size, record_size)
        head[28] = 0x01
        head[29] = 0xC8
        f.write(head)
        for name, kind, width in FIELDS:
            d = bytearray(32)
            d[0:len(name)] = name.encode()
            d[11] = ord(kind)
            d[16] = width
            f.write(d)
        f.write(b'\x0d')
        day0 = 38353  # 2005-01-01
        number = {1: 0, 2: 0}
        chunk = []
        for i in range(rows):
            day = day0 + i * 7300 // max(rows, 1)
            mode = 1 if rnd.random() < 0.62 else 2
            number[mode] += 1
            other = rnd.choice(orgs)
            s = rnd.choice(SUBJECTS)
            if '{}' in s:
                s = s.format(rnd.choice([str(rnd.randint(1, 9999)), rnd.choice(THINGS), rnd.choice(STREETS),
                                         str(2005 + i * 20 // max(rows, 1))]))
            flags = [rnd.random() < 0.3, rnd.random() < 0.2, rnd.random() < 0.5]
            values = [
                b'%10d' % (i + 1), b'%12d' % number[mode], day_text(day), b'%6d' % mode,
                b'%6d' % rnd.randint(1, 4), b'D' if flags[0] else b'N', day_text(day + 30),
                b'D' if flags[1] else b'N', day_text(day + 15), b'D' if flags[2] else b'N',
                day_text(day + rnd.randint(0, 40)), (other if mode == 1 else own).encode(),
                b'%6d' % rnd.randint(1, 12), b'%6d' % rnd.randint(1, 20),
                (rnd.choice(DEPTS) if mode == 2 else '').encode(), s.encode(), rnd.choice(PEOPLE).encode(),
                (str(rnd.randint(1, 20000)) + '/' + str(rnd.randint(1, 28)) + '.' + str(rnd.randint(1, 12)))
                .encode() if rnd.random() < 0.7 else b'',
                (own if mode == 1 else other).encode(), b'.pdf' if rnd.random() < 0.1 else b'',
                rnd.choice(WAYS).encode(),
            ]
            rec = b' ' + b''.join(v.ljust(w)[:w] for v, (_, _, w) in zip(values, FIELDS))
            chunk.append(rec)
            if len(chunk) == 4096:
                f.write(b''.join(chunk))
                chunk = []
        f.write(b''.join(chunk))
        f.write(b'\x1a')


def main():
    p = argparse.ArgumentParser()
    p.add_argument('folder')
    p.add_argument('--rows', type=int, default=1000000)
    p.add_argument('--seed', type=int, default=1)
    p.add_argument('--skip-table', action='store_true', help='only the files besides REGIS.DBF')
    a = p.parse_args()
    os.makedirs(a.folder, exist_ok=True)
    if not a.skip_table:
        table(os.path.join(a.folder, 'REGIS.DBF'), a.rows, a.seed)
    rnd = random.Random(a.seed + 1)
    files = {
        'REGIS.MDX': bytes(rnd.getrandbits(8) for _ in range(512)) * 2048,
        'Tip.txt': b'Adresa\r\nCerere\r\nNotificare\r\nPetitie\r\nContestatie\r\nReferat\r\nRaport\r\n',
        'Scriptorelia.set': b'[CONST]\r\nSocDenum=PRIMARIA MUNICIPIULUI EXEMPLU\r\nMODLUCRU=1\r\nLASTPACK=45000\r\n'
                            b'[INDEX]\r\nIDREGIS=%d\r\nNRACT=1\r\nNRACTOUT=1\r\n' % (a.rows + 1),
        'ini.mpg': b''.join(name.ljust(20).encode() + bytes(rnd.getrandbits(8) for _ in range(47))
                            for name in ['ADMIN'] + ['OPERATOR%d' % i for i in range(30)]),
        'ModelR.xls': bytes(range(256)) * 64 + b'\0' * 16384,
    }
    for name, content in files.items():
        path = os.path.join(a.folder, name)
        if not os.path.exists(path):
            with open(path, 'wb') as f:
                f.write(content)


if __name__ == '__main__':
    main()
