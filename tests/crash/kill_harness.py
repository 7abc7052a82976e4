#!/usr/bin/env python3
"""Kills merrow at random instants of its repair and checks what the image holds.

After every kill the image must hold its old bytes or exactly the repaired ones, or, while the
journal is beside it, the next run must put it right; after that next run it must be exactly
the repaired image, with no journal left. The images are real writers' images whose repair
span crosses a 4 KiB page boundary, where a write can tear. Between kills the page cache is
dropped, where the system lets us, so that the next run reads what reached the disk.

    kill_harness.py MERROW FIXTURE_TOOL RUNS
"""
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time


def run(merrow, image, env=None):
    return subprocess.run([merrow, image], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          env=env).returncode


def crossing_images(merrow, fixture_tool, work):
    """Real images of a short and a long audio track whose span crosses a page boundary."""
    found = []
    for extra in range(0, 400):
        path = os.path.join(work, "candidate-%d.cdi" % extra)
        subprocess.run([fixture_tool, "real", path, "150", str(900 + extra)], check=True)
        probe = path + ".probe"
        shutil.copyfile(path, probe)
        env = dict(os.environ, MERROW_TEST_STOP_AT="journal-written")
        run(merrow, probe, env)
        with open(probe + ".merrow-journal", "rb") as j:
            head = j.read(44)
        at, = struct.unpack_from("<Q", head, 32)
        n, = struct.unpack_from("<I", head, 40)
        os.remove(probe + ".merrow-journal")
        os.remove(probe)
        if at // 4096 != (at + n - 1) // 4096:
            found.append(path)
        else:
            os.remove(path)
        if len(found) == 4:
            break
    return found


def drop_caches():
    try:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("1\n")
        return True
    except OSError:
        return False


def main():
    merrow, fixture_tool, runs = os.path.realpath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    work = tempfile.mkdtemp(prefix="merrow-crash-")
    try:
        images = crossing_images(merrow, fixture_tool, work)
        if not images:
            print("FAIL: no image whose span crosses a page boundary")
            return 1
        fixed = {}
        for path in images:
            copy = path + ".fixed"
            shutil.copyfile(path, copy)
            run(merrow, copy)
            fixed[path] = open(copy, "rb").read()
        # How long a whole run takes, so that the kills fall all over it.
        start = time.monotonic()
        for _ in range(10):
            shutil.copyfile(images[0], os.path.join(work, "timing.cdi"))
            run(merrow, os.path.join(work, "timing.cdi"))
        span = (time.monotonic() - start) / 10
        rng = random.Random(20261222)
        counts = {"old": 0, "fixed": 0, "journal": 0}
        bad = 0
        dropped = False
        image = os.path.join(work, "image.cdi")
        for i in range(runs):
            source = images[i % len(images)]
            original = open(source, "rb").read()
            shutil.copyfile(source, image)
            child = subprocess.Popen([merrow, image], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, span * 1.5))
            child.send_signal(signal.SIGKILL if i % 4 else signal.SIGTERM)
            child.wait()
            dropped = drop_caches() or dropped
            now = open(image, "rb").read()
            journal = os.path.exists(image + ".merrow-journal")
            if journal:
                counts["journal"] += 1
            elif now == original:
                counts["old"] += 1
            elif now == fixed[source]:
                counts["fixed"] += 1
            else:
                bad += 1
                print("FAIL: run %d left the image neither as it was nor repaired" % i)
            run(merrow, image)
            if open(image, "rb").read() != fixed[source] or os.path.exists(image + ".merrow-journal"):
                bad += 1
                print("FAIL: run %d: the next run did not leave the image repaired" % i)
        print("%d kills over %d images whose span crosses a page boundary, a run taking %.1f ms:"
              % (runs, len(images), span * 1000))
        print("  left as it was: %d, repaired: %d, with its journal for the next run: %d, other: %d"
              % (counts["old"], counts["fixed"], counts["journal"], bad))
        print("  page cache dropped between kills: %s" % ("yes" if dropped else "no (not allowed here)"))
        print("%d passed, %d failed" % (runs - bad, bad))
        return 1 if bad else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
