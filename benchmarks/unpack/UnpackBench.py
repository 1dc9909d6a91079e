#!/usr/bin/env python3
"""Unpacking a ~1 GB game tree: the installer's ZlibHelper beside 7zz x (and 7zz x -mmt=1 for
7z, since libarchive decodes LZMA2 on one thread). The tree is generated with a fixed seed:
files of 4 KiB to 8 MiB in nested folders, 10% of their 64 KiB pieces random and the rest
text made of random sentences. Packed once by 7zz a -mx=5 as 7z and zip; each tool runs three
times, the tools alternated, on a warm cache; the median counts, and every output is compared
with diff -r."""
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

SEGMENT = 64 * 1024


def text_piece(rng, sentences, n):
    piece = bytearray()
    while len(piece) < n:
        piece += b''.join(rng.choices(sentences, k=64))
    return bytes(piece[:n])


def make_tree(root, total_bytes, seed=20240601):
    rng = random.Random(seed)
    words = [bytes(rng.choices(b'abcdefghijklmnopqrstuvwxyz', k=rng.randrange(2, 10))) for _ in range(3000)]
    sentences = [b' '.join(rng.choices(words, k=rng.randrange(4, 16))) + b'.\n' for _ in range(20000)]
    written = 0
    index = 0
    while written < total_bytes:
        folder = os.path.join(root, 'd%02d' % rng.randrange(12), 's%02d' % rng.randrange(8))
        os.makedirs(folder, exist_ok=True)
        size = min(int(4096 * (2048 ** rng.random())), total_bytes - written)
        with open(os.path.join(folder, 'f%05d.bin' % index), 'wb') as out:
            left = size
            while left > 0:
                n = min(SEGMENT, left)
                out.write(rng.randbytes(n) if rng.random() < 0.1 else text_piece(rng, sentences, n))
                left -= n
        written += size
        index += 1
    return index


def timed(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    timing, module, work = sys.argv[1], sys.argv[2], sys.argv[3]
    megabytes = int(sys.argv[4]) if len(sys.argv) > 4 else 1024
    tree = os.path.join(work, 'tree')
    if not os.path.isdir(tree):
        print('files:', make_tree(tree, megabytes * 1024 * 1024))
    archives = {}
    for kind, switch in (('7z', '-t7z'), ('zip', '-tzip')):
        archives[kind] = os.path.join(work, 'tree.' + kind)
        if not os.path.exists(archives[kind]):
            subprocess.run(['7zz', 'a', switch, '-mx=5', archives[kind], '.'], cwd=tree, check=True,
                           stdout=subprocess.DEVNULL)
    out = os.path.join(work, 'out')
    for kind, archive in archives.items():
        tools = {
            'ZlibHelper': [timing, module, archive, out],
            '7zz x': ['7zz', 'x', '-y', '-o' + out, archive],
        }
        if kind == '7z':
            tools['7zz x -mmt=1'] = ['7zz', 'x', '-y', '-mmt=1', '-o' + out, archive]
        subprocess.run(['cat', archive], check=True, stdout=subprocess.DEVNULL)  # warm the cache
        times = {name: [] for name in tools}
        for _ in range(3):
            for name, command in tools.items():
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                times[name].append(timed(command))
                subprocess.run(['diff', '-r', '-q', tree, out], check=True)
        median = {name: statistics.median(values) for name, values in times.items()}
        print('%s (%.0f MB archive):' % (kind, os.path.getsize(archive) / 1e6))
        for name, value in median.items():
            print('  %-14s median %.2f s  runs %s' % (name, value, ' '.join('%.2f' % t for t in times[name])))
        for name in tools:
            if name != 'ZlibHelper':
                print('  ZlibHelper speed / %s: %.2fx' % (name, median[name] / median['ZlibHelper']))
    shutil.rmtree(out, ignore_errors=True)


if __name__ == '__main__':
    main()
