#!/usr/bin/python3
"""Archive benchmark: `scriptorelia-tool archive pack` on a data folder of about 700 MB, against
`pigz -9` with the same threads, `gzip -9` on the same files and Python's zlib at the archive's
parameters (level 9, window 15, memory level 8, default strategy, one thread), rounds
interleaved, and the pack on one thread (whose archive must equal the others' byte for byte);
then `archive verify` against zlib's decompression; then the pack and pigz on two
cores (taskset -c 0,1). Prints the median wall time and the largest resident set of each, the
ratios and the archive's size against the single stream's. Reports only; never fails on the
figures.

With --incremental: the pack after a day's work instead (--day new registrations appended with
`generate --append` before each round), beside the previous round's archive and its block digests,
against one read of the archived files through a pipe, on every core and on two; the archive is
compared byte for byte with a fresh pack of the same data; with --exit-backup also the backup at
exit beside the previous day's backup; with --pigz also `pigz -9` of the same files, with --zstd
also `zstd -3` (its default level) for reference, and --no-two-cores leaves the two-core runs out."""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def same_file(a, b):
    with open(a, 'rb') as x, open(b, 'rb') as y:
        while True:
            p, q = x.read(1 << 20), y.read(1 << 20)
            if p != q:
                return False
            if not p:
                return True

# Prints the bytes of the single streams (one per file), for the size comparison.
ZLIB_PACK = r'''
import sys, zlib
total = 0
for path in sys.argv[1:]:
    c = zlib.compressobj(9, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
    with open(path, 'rb') as f:
        while True:
            block = f.read(1 << 16)
            if not block:
                break
            total += len(c.compress(block))
    total += len(c.flush())
print(total)
'''

# Inflates each member of an archive to its stream's end, in 64 KiB reads, as the reader does.
ZLIB_UNPACK = r'''
import sys, struct, zlib
with open(sys.argv[1], 'rb') as f:
    count, = struct.unpack('<i', f.read(4))
    rest = b''
    for _ in range(count):
        while len(rest) < 4096:
            more = f.read(1 << 16)
            if not more:
                break
            rest += more
        n, = struct.unpack_from('<i', rest, 0)
        rest = rest[8 + n:]
        d = zlib.decompressobj()
        while not d.eof:
            if not rest:
                rest = f.read(1 << 16)
            d.decompress(rest, 1 << 16)
            rest = d.unconsumed_tail or d.unused_data
            while d.unconsumed_tail and not d.eof:
                d.decompress(d.unconsumed_tail, 1 << 16)
                rest = d.unconsumed_tail or d.unused_data
        rest = d.unused_data
'''


# An archive of N one-byte members named m0 .. m(N-1).
MANY_MEMBERS = r'''
import sys, struct, zlib
out, count = sys.argv[1], int(sys.argv[2])
with open(out, 'wb') as f:
    f.write(struct.pack('<i', count))
    for k in range(count):
        name = b'm%d' % k
        c = zlib.compressobj(9, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
        f.write(struct.pack('<i', len(name)) + name + struct.pack('<i', 1) + c.compress(b'x') + c.flush())
'''


def measure(argv, stdout=subprocess.DEVNULL, keep=None):
    """Wall time in seconds and largest resident set in KiB. GNU time gives the resident set of the
    program alone; a child's own rusage would also count the forked copy of this interpreter."""
    report = os.path.join(os.environ.get('TMPDIR', '/tmp'), 'bench-archive-time.%d' % os.getpid())
    gnu_time = os.path.exists('/usr/bin/time')
    full = ['/usr/bin/time', '-f', '%M', '-o', report] + argv if gnu_time else argv
    start = time.perf_counter()
    proc = subprocess.run(full, stdout=subprocess.PIPE if keep is not None else stdout, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if keep is not None:
        keep.append(proc.stdout)
    if proc.returncode != 0:
        sys.exit('failed: %s\n%s' % (' '.join(argv), proc.stderr.decode(errors='replace')))
    if gnu_time:
        with open(report) as f:
            kib = int(f.read().split()[-1])
        os.remove(report)
    else:
        kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return elapsed, kib


def make_data(tool, data, rows):
    marker = os.path.join(data, '.rows')
    if os.path.exists(marker) and open(marker).read() == str(rows):
        return
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    generated = subprocess.run([tool, 'generate', data, '--rows', str(rows)], capture_output=True)
    if generated.returncode == 0 and os.path.exists(os.path.join(data, 'REGIS.DBF')):
        print('data: scriptorelia-tool generate --rows %d' % rows)
        subprocess.check_call(['/usr/bin/python3', os.path.join(HERE, 'make_data.py'), data, '--skip-table'])
    else:
        print('data: make_data.py --rows %d (generate: %s)' % (rows, generated.stderr.decode().strip()))
        subprocess.check_call(['/usr/bin/python3', os.path.join(HERE, 'make_data.py'), data, '--rows', str(rows)])
    # The marker itself is an archived file; it stays tiny.
    open(marker, 'w').write(str(rows))


def unpack_many(tool, work, counts):
    """`archive unpack` of archives of one-byte members, to show that unpacking stays linear in the
    member count (each member is one look-up in the target folder, not a listing of it)."""
    print('%-10s %10s %14s' % ('members', 'unpack s', 'members / s'))
    for count in counts:
        arc = os.path.join(work, 'many-%d.scf' % count)
        target = os.path.join(work, 'many-%d' % count)
        subprocess.check_call(['/usr/bin/python3', '-c', MANY_MEMBERS, arc, str(count)])
        shutil.rmtree(target, ignore_errors=True)
        t, _ = measure([tool, 'archive', 'unpack', arc, target])
        print('%-10d %10.2f %14.0f' % (count, t, count / t), flush=True)
        shutil.rmtree(target, ignore_errors=True)
        os.remove(arc)


def unpack_and_restore(a, data, out, runs):
    """`archive unpack` of the archive of the data folder into a fresh folder, and the restore of
    it through the program (bench_restore: the data folder's files in place beforehand, moved to
    DataBAK by the restore), rounds interleaved."""
    target = os.path.join(a.work, 'unpacked')
    times = {'unpack': [], 'restore': []}
    for r in range(runs):
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        t, _ = measure([a.tool, 'archive', 'unpack', out, target])
        times['unpack'].append(t)
        shutil.rmtree(target, ignore_errors=True)
        if a.restore:
            keep = []
            measure([a.restore, out, data, os.path.join(a.work, 'restore')], keep=keep)
            times['restore'].append(float(keep[0].split()[0]))
        print('round %d: ' % (r + 1) + ', '.join('%s %.2f s' % (k, v[-1]) for k, v in times.items() if v),
              flush=True)
    names = {'unpack': 'scriptorelia-tool archive unpack', 'restore': 'restore through the program'}
    for k, v in times.items():
        if v:
            print('%-36s median %.2f s (%s)' % (names[k], statistics.median(v), ' / '.join('%.2f' % x for x in v)))


def incremental(a, data, temp, files):
    """The pack after --day new registrations, beside the archive of the round before (its block
    digests beside it), against `cat` of the archived files through a pipe; rounds alternate."""
    out = os.path.join(a.work, 'day.scf')
    fresh = os.path.join(a.work, 'fresh.scf')
    for f in (out, out + '.blk'):
        if os.path.exists(f):
            os.remove(f)
    threads = str(a.threads)
    two = ['taskset', '-c', '0,1']
    exit_work = os.path.join(a.work, 'exit-day')
    shutil.rmtree(exit_work, ignore_errors=True)
    read = ['sh', '-c', 'cat "$@" | cat > /dev/null', 'read'] + files
    pack = [a.tool, 'archive', 'pack', data, out, '--temp', temp]
    append = [a.tool, 'generate', data, '--rows', str(a.day), '--append']
    # Yesterday's archive and backup.
    subprocess.check_call(pack + ['--threads', threads])
    if a.exit_backup:
        measure([a.exit_backup, data, exit_work, 'keep'])
    pigz = ['sh', '-c', 'pigz -9 -p %s -c "$@" > /dev/null' % threads, 'pigz'] + files
    pigz2 = two + ['sh', '-c', 'pigz -9 -p 2 -c "$@" > /dev/null', 'pigz'] + files
    zstd = ['sh', '-c', 'zstd -q -3 -T%s -c "$@" > /dev/null' % threads, 'zstd'] + files
    zstd2 = two + ['sh', '-c', 'zstd -q -3 -T2 -c "$@" > /dev/null', 'zstd'] + files
    keys = ['read', 'pack'] + (['pigz'] if a.pigz else []) + (['zstd'] if a.zstd else [])
    if not a.no_two_cores:
        keys += ['read2', 'pack2'] + (['pigz2'] if a.pigz else []) + (['zstd2'] if a.zstd else [])
    if a.exit_backup:
        keys += ['exit'] + ([] if a.no_two_cores else ['exit2'])
    runs = {k: [] for k in keys}
    loads = []
    same = True
    def witness(archive):
        # The fresh pack of the same data, without block digests, is the witness.
        subprocess.check_call([a.tool, 'archive', 'pack', data, fresh, '--temp', temp, '--threads', threads])
        equal = same_file(archive, fresh)
        os.remove(fresh)
        os.remove(fresh + '.blk')
        return equal

    def newest_backup():
        folder = os.path.join(exit_work, 'backups')
        names = [os.path.join(folder, n) for n in os.listdir(folder) if n.endswith('.scf')]
        return max(names, key=os.path.getmtime)

    for r in range(a.runs):
        loads.append(open('/proc/loadavg').read().split()[0])
        for key, argv in (('read', read), ('pack', pack + ['--threads', threads]), ('pigz', pigz), ('zstd', zstd),
                          ('read2', two + read), ('pack2', two + pack + ['--threads', '2']), ('pigz2', pigz2),
                          ('zstd2', zstd2)):
            if key not in runs:
                continue
            if key.startswith('pack'):
                subprocess.check_call(append, stdout=subprocess.DEVNULL)
            runs[key].append(measure(argv)[0])
        same = witness(out) and same
        for key, argv in (('exit', [a.exit_backup, data, exit_work, 'keep']),
                          ('exit2', two + [a.exit_backup, data, exit_work, 'keep'])):
            if key not in runs:
                continue
            subprocess.check_call(append, stdout=subprocess.DEVNULL)
            keep = []
            measure(argv, keep=keep)
            runs[key].append(float(keep[0].split()[0]))
            same = witness(newest_backup()) and same
        loads[-1] += '-' + open('/proc/loadavg').read().split()[0]
        print('round %d (load average %s): ' % (r + 1, loads[-1]) +
              ', '.join('%s %.3f s' % (k, v[-1]) for k, v in runs.items()), flush=True)
    med = {k: statistics.median(v) for k, v in runs.items()}
    print()
    print('archive (and backup) after each day byte for byte the fresh pack\'s: %s' % ('yes' if same else 'NO'))
    names = {'read': 'cat of the archived files | cat', 'pack': 'archive pack -T%s after a day' % threads,
             'read2': 'cat | cat, 2 cores', 'pack2': 'archive pack -T2 after a day, 2 cores',
             'exit': 'backup at exit after a day', 'exit2': 'backup at exit after a day, 2 cores',
             'pigz': 'pigz -9 -p%s of the archived files' % threads, 'pigz2': 'pigz -9 -p2, 2 cores',
             'zstd': 'zstd -3 -T%s of the archived files' % threads, 'zstd2': 'zstd -3 -T2, 2 cores'}
    for k in runs:
        print('%-40s median %.3f s (%s)' % (names[k], med[k], ' / '.join('%.3f' % x for x in runs[k])))
    print('load average at the start and end of each round: %s' % ', '.join(loads))
    print('pack / read          %.2f' % (med['pack'] / med['read']))
    if 'pack2' in med:
        print('pack / read, 2 cores %.2f' % (med['pack2'] / med['read2']))
    shutil.rmtree(exit_work, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--tool', required=True)
    p.add_argument('--work', required=True)
    p.add_argument('--rows', type=int, default=1000000)
    p.add_argument('--runs', type=int, default=1)
    p.add_argument('--threads', type=int, default=os.cpu_count(),
                   help='threads of the pack and of pigz (default: every core)')
    p.add_argument('--exit-backup', help='bench_exit_backup: the backup at exit through the program')
    p.add_argument('--no-two-cores', action='store_true', help='leave out the two-core measurement')
    p.add_argument('--members', default='10000,20000,100000',
                   help='member counts of the unpack measurement (comma-separated; empty: none)')
    p.add_argument('--unpack-only', action='store_true', help='only the unpack measurement')
    p.add_argument('--restore', help='bench_restore: the restore of the archive through the program')
    p.add_argument('--incremental', action='store_true',
                   help='only the pack after a day\'s work beside the previous archive, --runs rounds')
    p.add_argument('--day', type=int, default=100, help='registrations a day adds (--incremental)')
    p.add_argument('--pigz', action='store_true', help='pigz -9 of the same files in each round (--incremental)')
    p.add_argument('--zstd', action='store_true', help='zstd -3 of the same files in each round (--incremental)')
    p.add_argument('--restore-only', action='store_true',
                   help='only the unpack and restore of the data folder\'s archive, --runs rounds')
    a = p.parse_args()
    os.makedirs(a.work, exist_ok=True)
    counts = [int(c) for c in a.members.split(',') if c]
    if a.unpack_only:
        unpack_many(a.tool, a.work, counts)
        return

    data = os.path.join(a.work, 'data')
    temp = os.path.join(a.work, 'temp')
    out = os.path.join(a.work, 'out.scf')
    os.makedirs(temp, exist_ok=True)
    make_data(a.tool, data, a.rows)

    # The bytes the archive holds: every non-empty file except the production indexes and the
    # decoded columns' side files.
    files = sorted(os.path.join(data, n) for n in os.listdir(data)
                   if os.path.isfile(os.path.join(data, n)) and os.path.getsize(os.path.join(data, n)) > 0
                   and not n.lower().endswith(('.mdx', '.col', '.chg')))
    total = sum(os.path.getsize(f) for f in files)
    print('folder: %s, %d files archived, %.1f MB' % (data, len(files), total / 1e6))
    if a.incremental:
        incremental(a, data, temp, files)
        return
    if a.restore_only:
        subprocess.check_call([a.tool, 'archive', 'pack', data, out, '--temp', temp])
        unpack_and_restore(a, data, out, a.runs)
        os.remove(out)
        return

    keys = ['pack', 'pigz', 'gzip', 'zlib', 'pack1', 'verify', 'inflate']
    two = ['taskset', '-c', '0,1']
    if a.exit_backup:
        keys.insert(1, 'exit')
    if not a.no_two_cores:
        keys += ['pack2', 'pigz2']
    runs = {k: [] for k in keys}
    rss = {k: 0 for k in runs}
    threads = str(a.threads)
    single = []
    same = {}  # thread count -> its archive equals the one of `threads` threads in every round
    for r in range(a.runs):
        # Every pack here is a fresh one: no block digests of an earlier round's archive.
        for f in (out, out + '1', out + '2'):
            if os.path.exists(f + '.blk'):
                os.remove(f + '.blk')
        packs = [
            ('pack', [a.tool, 'archive', 'pack', data, out, '--temp', temp, '--threads', threads]),
            ('pigz', ['pigz', '-9', '-p', threads, '-c'] + files),
            ('gzip', ['gzip', '-9', '-c'] + files),
            ('zlib', ['/usr/bin/python3', '-c', ZLIB_PACK] + files),
            # The same blocks on one thread: the archive must not depend on the thread count.
            ('pack1', [a.tool, 'archive', 'pack', data, out + '1', '--temp', temp, '--threads', '1']),
        ]
        if a.exit_backup:
            packs.insert(1, ('exit', [a.exit_backup, data, os.path.join(a.work, 'exit')]))
        for key, argv in packs:
            t, m = measure(argv, keep=single if key == 'zlib' else None)
            runs[key].append(t)
            rss[key] = max(rss[key], m)
        for key, argv in (
            ('verify', [a.tool, 'archive', 'verify', out]),
            ('inflate', ['/usr/bin/python3', '-c', ZLIB_UNPACK, out]),
        ):
            t, m = measure(argv)
            runs[key].append(t)
            rss[key] = max(rss[key], m)
        if not a.no_two_cores:
            for key, argv in (
                ('pack2', two + [a.tool, 'archive', 'pack', data, out + '2', '--temp', temp, '--threads', '2']),
                ('pigz2', two + ['pigz', '-9', '-p', '2', '-c'] + files),
            ):
                t, m = measure(argv)
                runs[key].append(t)
                rss[key] = max(rss[key], m)
            same[2] = same.get(2, True) and same_file(out, out + '2')
            os.remove(out + '2')
        same[1] = same.get(1, True) and same_file(out, out + '1')
        os.remove(out + '1')
        print('round %d: ' % (r + 1) + ', '.join('%s %.2f s' % (k, v[-1]) for k, v in runs.items()), flush=True)

    med = {k: statistics.median(v) for k, v in runs.items()}
    size = os.path.getsize(out)
    streams = int(single[-1].split()[-1])
    print()
    print('archive: %.1f MB (%.1f%% of the data); single streams %.1f MB; archive / single %.4f'
          % (size / 1e6, 100.0 * size / total, streams / 1e6, size / streams))
    print('archive of %s threads byte for byte equal to the one of %s: %s'
          % (' and '.join(str(t) for t in sorted(same)), threads,
             ', '.join('%d %s' % (t, 'yes' if ok else 'NO') for t, ok in sorted(same.items()))))
    print('%-36s %10s %10s %12s' % ('', 'median s', 'MB/s', 'max RSS MiB'))
    names = {
        'pack': 'scriptorelia-tool archive pack -T%s' % threads,
        'pigz': 'pigz -9 -p %s' % threads,
        'exit': 'backup at exit (program, window)',
        'pack1': 'archive pack -T1 (one thread)',
        'pack2': 'archive pack, 2 cores',
        'pigz2': 'pigz -9 -p 2, 2 cores',
        'gzip': 'gzip -9',
        'zlib': 'python zlib (9, 15, 8, default)',
        'verify': 'scriptorelia-tool archive verify',
        'inflate': 'python zlib decompressobj',
    }
    for k in runs:
        print('%-36s %10.2f %10.1f %12.1f' % (names[k], med[k], total / 1e6 / med[k], rss[k] / 1024.0))
    print()
    print('zlib / pack    %.2f (speed-up over one thread)' % (med['zlib'] / med['pack']))
    print('zlib / pack -T1 %.2f (the blocks on one thread against one stream)' % (med['zlib'] / med['pack1']))
    print('pack / pigz -9 %.3f' % (med['pack'] / med['pigz']))
    print('pack / gzip -9 %.3f' % (med['pack'] / med['gzip']))
    if 'pack2' in med:
        print('zlib / pack on 2 cores  %.2f' % (med['zlib'] / med['pack2']))
        print('pack / pigz on 2 cores  %.3f' % (med['pack2'] / med['pigz2']))
    print('verify / zlib  %.3f' % (med['verify'] / med['inflate']))
    print()
    unpack_and_restore(a, data, out, a.runs)
    os.remove(out)
    for f in (out, out + '1', out + '2'):
        if os.path.exists(f + '.blk'):
            os.remove(f + '.blk')
    if counts:
        print()
        unpack_many(a.tool, a.work, counts)


if __name__ == '__main__':
    main()
