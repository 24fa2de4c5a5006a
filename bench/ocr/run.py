#!/usr/bin/python3
"""OCR benchmark: generated A4 pages of Romanian text (12 pt serif, with diacritics) "scanned" at
300 dpi by ImageMagick (grey, Gaussian noise, a skew of 0.4 to 1.2 degrees either way), read by the
program's runner and extractor (bench_ocr_read: doctext::Extract, one process and one OCR thread
a page, as many pages at once as cores) and by the `tesseract` command on the same pages with the
same parallelism (OMP_THREAD_LIMIT=1, --oem 1 --psm 1: the same model and mode, with the
orientation model), on every core and on two
(taskset -c 0,1), rounds interleaved. Prints the median pages per second and the word accuracy of
each (the accuracy of the last round: the text is the same each round), the load average, and
the largest resident set of each reader on one page (GNU time).
Reports only; never fails on the figures.

Word accuracy: the page's words in order (as drawn) against the words read, both split at blanks,
punctuation taken off each word's ends, and ş ţ Ş Ţ (cedilla) written as ș ț Ș Ț (comma below),
since both forms are used in Romanian; the words found in order are the longest common
subsequence of the two lists; accuracy = found / the page's words, over all pages. Letters, case
and the other diacritics must match exactly. A second figure folds case and every diacritic, as
the search by text does."""
import argparse
import concurrent.futures
import glob
import os
import random
import statistics
import subprocess
import sys
import time
import unicodedata

PUNCTUATION = '.,;:!?"\'()[]„”“«»-–—…'
CEDILLA = str.maketrans('şţŞŢ', 'șțȘȚ')


def words(text, fold=False):
    out = []
    for w in text.translate(CEDILLA).split():
        w = w.strip(PUNCTUATION)
        if fold:
            w = ''.join(c for c in unicodedata.normalize('NFD', w) if unicodedata.category(c) != 'Mn').lower()
        if w:
            out.append(w)
    return out


def in_order(truth, read):
    # Longest common subsequence, one row at a time.
    previous = [0] * (len(read) + 1)
    for t in truth:
        row = [0]
        for j, r in enumerate(read):
            row.append(previous[j] + 1 if t == r else max(previous[j + 1], row[j]))
        previous = row
    return previous[-1]


def accuracy(pages, suffix):
    found = total = found_folded = 0
    for page in pages:
        truth_text = open(page[:-4] + '.txt', encoding='utf-8').read()
        read_text = open(page + suffix, encoding='utf-8', errors='replace').read()
        truth = words(truth_text)
        total += len(truth)
        found += in_order(truth, words(read_text))
        found_folded += in_order(words(truth_text, True), words(read_text, True))
    return 100.0 * found / max(1, total), 100.0 * found_folded / max(1, total), total


def run_ours(read, pages, jobs, cores):
    command = ([ 'taskset', '-c', cores] if cores else []) + [read, str(jobs)] + pages
    started = time.monotonic()
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return time.monotonic() - started, out.strip()


def run_tesseract(pages, jobs, cores):
    env = dict(os.environ, OMP_THREAD_LIMIT='1')

    def one(page):
        command = (['taskset', '-c', cores] if cores else []) + ['tesseract', page, page + '.tess', '-l', 'ron',
                                                                 '--oem', '1', '--psm', '1']
        subprocess.run(command, check=True, capture_output=True, env=env)
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, pages))
    return time.monotonic() - started


def peak_mb(command, env=None):
    # The largest resident set of one run, by GNU time.
    out = subprocess.run(['/usr/bin/time', '-f', '%M'] + command, capture_output=True, text=True, env=env)
    return int(out.stderr.strip().splitlines()[-1]) / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--pages-tool', required=True)
    parser.add_argument('--read', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--pages', type=int, default=os.cpu_count() * 2)
    parser.add_argument('--two-core-pages', type=int, default=6)
    parser.add_argument('--seed', type=int, default=7)
    parser.add_argument('--rounds', type=int, default=3)
    a = parser.parse_args()

    clean = os.path.join(a.work, 'clean')
    scans = os.path.join(a.work, 'scans')
    os.makedirs(scans, exist_ok=True)
    for old in glob.glob(os.path.join(scans, '*')) + glob.glob(os.path.join(clean, '*')):
        os.remove(old)
    subprocess.run([a.pages_tool, clean, str(a.pages), str(a.seed)], check=True)
    skews = random.Random(a.seed)

    def scan(page):
        name = os.path.basename(page)
        degrees = skews.uniform(0.4, 1.2) * skews.choice((-1, 1))
        subprocess.run(['convert', page, '-attenuate', '1.0', '+noise', 'Gaussian', '-background', 'white',
                        '-rotate', '%.2f' % degrees, '+repage', '-colorspace', 'Gray', '-units', 'PixelsPerInch',
                        '-density', '300', os.path.join(scans, name)], check=True)
        os.replace(page[:-4] + '.txt', os.path.join(scans, name[:-4] + '.txt'))
    cores = os.cpu_count()
    with concurrent.futures.ThreadPoolExecutor(cores) as pool:
        list(pool.map(scan, sorted(glob.glob(os.path.join(clean, '*.png')))))
    pages = sorted(glob.glob(os.path.join(scans, '*.png')))
    two = pages[:a.two_core_pages]

    load_before = os.getloadavg()
    runs = {}  # (reader, where) -> seconds of each round; the rounds interleave the readers
    for _ in range(a.rounds):
        runs.setdefault(('ours', 'all'), []).append(run_ours(a.read, pages, cores, None)[0])
        runs.setdefault(('tess', 'all'), []).append(run_tesseract(pages, cores, None))
        runs.setdefault(('ours', 'two'), []).append(run_ours(a.read, two, 2, '0,1')[0])
        runs.setdefault(('tess', 'two'), []).append(run_tesseract(two, 2, '0,1'))
    load_after = os.getloadavg()
    median = {key: statistics.median(values) for key, values in runs.items()}
    rows = [
        ('scriptorelia-doctext', 'all %d' % cores, len(pages), median[('ours', 'all')], accuracy(pages, '.ocr.txt')),
        ('tesseract', 'all %d' % cores, len(pages), median[('tess', 'all')], accuracy(pages, '.tess.txt')),
        ('scriptorelia-doctext', 'two (0,1)', len(two), median[('ours', 'two')], accuracy(two, '.ocr.txt')),
        ('tesseract', 'two (0,1)', len(two), median[('tess', 'two')], accuracy(two, '.tess.txt')),
    ]

    print('median of %d rounds' % a.rounds)
    print('| reader | cores | pages | seconds | pages/s | words in order | folded | page words |')
    print('|---|---|---:|---:|---:|---:|---:|---:|')
    for reader, where, n, seconds, (acc, folded, total) in rows:
        print('| %s | %s | %d | %.1f | %.3f | %.2f %% | %.2f %% | %d |' % (reader, where, n, seconds, n / seconds,
                                                                        acc, folded, total))
    print('load average before: %.2f %.2f %.2f; after: %.2f %.2f %.2f' % (load_before + load_after))
    extractor = os.path.join(os.path.dirname(a.read), '..', '..', 'tools', 'scriptorelia-doctext', 'scriptorelia-doctext')
    one = dict(os.environ, OMP_THREAD_LIMIT='1')
    print('largest resident set of one page: scriptorelia-doctext %.0f MB, tesseract %.0f MB' % (
        peak_mb([extractor, pages[0]], one),
        peak_mb(['tesseract', pages[0], pages[0] + '.peak', '-l', 'ron', '--oem', '1', '--psm', '1'], one)))
    print('ratios (ours / tesseract, pages/s): all cores %.2f, two cores %.2f' % (
        rows[1][3] / rows[0][3], rows[3][3] / rows[2][3]))


if __name__ == '__main__':
    sys.exit(main())
