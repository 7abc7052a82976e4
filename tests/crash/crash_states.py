#!/usr/bin/env python3
"""Replays every state a power cut can leave of a repair, and runs merrow on each.

A repairing run is recorded with strace: its writes, syncs, creates, renames and removals of
the image and its journal. From that record, every state the disk can hold after a power cut
at each instant is built under a model of what survives:
  - a file's writes are on the disk once the file is synced; before that, each write may be
    lost, or torn at 512-byte sectors (any of its sectors may have reached the disk);
  - a folder's entries (a file created, renamed or removed) are on the disk once the folder is
    synced; before that, in the strict model the later ones survive only with all the earlier
    ones, in the weak model any of them may survive, in any order.
On each state merrow runs once more, and must leave the image exactly repaired, with no
journal beside it.

An export with --force over the files of an earlier one is recorded too, as it succeeds and as
each of its renames fails: in every state it can leave, each earlier file is at its name or set
aside beside it, never lost.

The same is done with a run whose write to the image is cut short by a file-size limit (the
undo path), and, to show that the harness catches what it is for, with a stand-in that writes
the repair in place in two writes and no journal: that one must fail.

    crash_states.py MERROW FIXTURE_TOOL
    crash_states.py write-twice IMAGE FIXED   (the stand-in)
"""
import itertools
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SECTOR = 512
TRACED = "openat,write,pwrite64,lseek,fsync,fdatasync,close,renameat2,rename,link,linkat,unlink,unlinkat"
HEX = re.compile(r'"((?:\\x[0-9a-f]{2})*)"|<((?:\\x[0-9a-f]{2})*)>')
CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+)")


def unhex(text):
    return bytes(int(text[i + 2:i + 4], 16) for i in range(0, len(text), 4))


def parse(trace_path, folder):
    """The operations on files in folder, in order: ("write", path, offset, data),
    ("fsync", path), ("create", name), ("rename", old, new), ("unlink", name)."""
    ops, offsets = [], {}
    for line in open(trace_path, encoding="latin-1"):
        quoted, paths = [], []

        def keep(m):
            if m.group(1) is not None:
                quoted.append(unhex(m.group(1)))
                return "Q"
            paths.append(unhex(m.group(2)).decode("latin-1"))
            return "P"

        skeleton = HEX.sub(keep, line.strip())
        m = CALL.match(skeleton)
        if not m or int(m.group(3)) < 0:
            continue
        name, args, ret = m.group(1), m.group(2), int(m.group(3))
        names = [q.decode("latin-1") for q in quoted]

        def inside(path):
            return os.path.dirname(path) == folder or path == folder

        if name == "openat":
            path = os.path.normpath(os.path.join(folder, names[0]))
            if "O_CREAT" in args and inside(path):
                ops.append(("create", os.path.basename(path)))
            if paths:
                offsets[paths[-1]] = 0  # the descriptor's file, shown after the result
        elif name == "lseek":
            offsets[paths[0]] = ret
        elif name in ("write", "pwrite64"):
            path = paths[0]
            at = int(args.rsplit(",", 1)[1]) if name == "pwrite64" else offsets.get(path, 0)
            if inside(path) and path != folder:
                ops.append(("write", os.path.basename(path), at, quoted[0][:ret]))
            if name == "write":
                offsets[path] = at + ret
        elif name in ("fsync", "fdatasync"):
            if inside(paths[0]):
                ops.append(("fsync", "" if paths[0] == folder else os.path.basename(paths[0])))
        elif name in ("renameat2", "rename"):
            ops.append(("rename", os.path.basename(names[-2]), os.path.basename(names[-1])))
        elif name in ("link", "linkat"):
            ops.append(("link", os.path.basename(names[-2]), os.path.basename(names[-1])))
        elif name in ("unlink", "unlinkat"):
            ops.append(("unlink", os.path.basename(names[-1])))
    return ops


def pieces(offset, data):
    """A write as the 512-byte sectors it touches."""
    out, at = [], offset
    while at < offset + len(data):
        end = min((at // SECTOR + 1) * SECTOR, offset + len(data))
        out.append((at, data[at - offset:end - offset]))
        at = end
    return out


def subsets(items, limit, rng):
    """Every subset of items, or a sample of limit of them where there are more."""
    n = len(items)
    if 2 ** n <= limit:
        for mask in range(2 ** n):
            yield [items[i] for i in range(n) if mask >> i & 1]
    else:
        yield []
        yield list(items)
        for _ in range(limit - 2):
            yield [x for x in items if rng.random() < 0.5]


def crash_states(ops, original, weak, rng, limit=256, with_inodes=False):
    """Each state the disk may hold after a cut at each instant: {name: bytes}, or with
    with_inodes, ({name: bytes}, {name: inode}). original is the image's bytes, or a dict of
    every file the folder starts with, {name: bytes}; their inodes count from 0 in sorted
    order of their names."""
    initial = original if isinstance(original, dict) else {"track.cdi": original}
    for cut in range(len(ops) + 1):
        durable_names = {n: i for i, n in enumerate(sorted(initial))}  # name -> inode on disk
        names = dict(durable_names)  # as the running program saw them
        folder_pending = []
        content = {i: bytearray(initial[n]) for n, i in durable_names.items()}  # synced bytes
        pending = {i: [] for i in content}  # inode -> unsynced pieces
        inodes = len(initial)
        for op in ops[:cut]:
            kind = op[0]
            if kind == "create":
                names[op[1]] = inodes
                content[inodes], pending[inodes] = bytearray(), []
                folder_pending.append(op + (inodes,))
                inodes += 1
            elif kind == "write":
                inode = names[op[1]]
                pending[inode].append(pieces(op[2], op[3]))
            elif kind == "fsync":
                if op[1] == "":
                    for f in folder_pending:
                        apply_entry(durable_names, f)
                    folder_pending = []
                else:
                    inode = names[op[1]]
                    for write in pending[inode]:
                        for at, data in write:
                            put(content[inode], at, data)
                    pending[inode] = []
            else:
                entry = op + ((names.get(op[1]),) if kind in ("rename", "link") else (None,))
                apply_entry(names, entry)
                folder_pending.append(entry)
        all_pieces = [(inode, p) for inode, ws in pending.items() for w in ws for p in w]
        if weak:
            orders = subsets(folder_pending, 16, rng)
        else:
            orders = (folder_pending[:k] for k in range(len(folder_pending) + 1))
        for entries in orders:
            on_disk = dict(durable_names)
            for e in entries:
                apply_entry(on_disk, e)
            for chosen in subsets(all_pieces, limit, rng):
                files = {i: bytearray(c) for i, c in content.items()}
                for inode, (at, data) in chosen:
                    put(files[inode], at, data)
                state = {name: bytes(files[i]) for name, i in on_disk.items()}
                yield (cut, (state, dict(on_disk))) if with_inodes else (cut, state)


def apply_entry(names, entry):
    kind = entry[0]
    if kind == "create":
        names[entry[1]] = entry[2]
    elif kind == "rename" and entry[1] in names:
        names[entry[2]] = names.pop(entry[1])
    elif kind == "link" and entry[1] in names:
        names[entry[2]] = names[entry[1]]
    elif kind == "unlink":
        names.pop(entry[1], None)


def put(buf, at, data):
    if len(buf) < at + len(data):
        buf.extend(b"\0" * (at + len(data) - len(buf)))
    buf[at:at + len(data)] = data


def record(command, work, trace):
    # A sanitized build's leak checker cannot run under ptrace.
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    subprocess.run(["strace", "-qq", "-xx", "-s", "100000000", "-y", "-e", "trace=" + TRACED,
                    "-o", trace] + command, cwd=work, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env)


def judge(label, merrow, ops, original, fixed, state):
    """Runs merrow on each state, built in state, the folder the run was recorded in: the
    image is rewritten in place, so that it keeps the inode the journal names, as a power cut
    keeps it."""
    bad, seen, total = [], set(), 0
    rng = random.Random(7)
    for weak in (False, True):
        for cut, files in crash_states(ops, original, weak, rng):
            key = tuple(sorted((n, hash(b)) for n, b in files.items()))
            if key in seen:
                continue
            seen.add(key)
            total += 1
            for name in os.listdir(state):
                if name != "track.cdi":
                    os.remove(os.path.join(state, name))
            for name, data in files.items():
                with open(os.path.join(state, name), "r+b" if name == "track.cdi" else "wb") as f:
                    f.write(data)
                    f.truncate()
            if "track.cdi" not in files:
                os.remove(os.path.join(state, "track.cdi"))
            subprocess.run([merrow, "track.cdi"], cwd=state, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=60)
            left = sorted(n for n in os.listdir(state) if n != "track.cdi")
            image = open(os.path.join(state, "track.cdi"), "rb").read() \
                if os.path.exists(os.path.join(state, "track.cdi")) else b""
            if image != fixed or left:
                bad.append((cut, weak, sorted(files), left, image == original))
    print("%s: %d operations, %d crash states, %d not put right" % (label, len(ops), total,
                                                                     len(bad)))
    for cut, weak, names, left, was_original in bad[:5]:
        print("  cut after operation %d (%s model), files %s: left %s%s" % (
            cut, "weak" if weak else "strict", names, left,
            ", image as it was" if was_original else ""))
    return len(bad)


def judge_export(label, ops, initial, outputs):
    """Every state a power cut leaves of an export with --force over an earlier one: for each
    output, the file it replaces is still at its name or set aside beside it, and the name holds
    either that file or the new one; the image is as it was. The new files are told by their
    inodes, since the kernel copies their sector data without a write the trace could show;
    that each is synced before it is named is checked on the order of the operations."""
    old_inode = {n: i for i, n in enumerate(sorted(initial))}
    bad, seen, total = [], set(), 0
    rng = random.Random(11)
    for weak in (False, True):
        for cut, (files, inodes) in crash_states(ops, initial, weak, rng, limit=8,
                                                 with_inodes=True):
            key = tuple(sorted(inodes.items()))
            if key in seen:
                continue
            seen.add(key)
            total += 1
            wrong = [n for n in outputs if not export_output_survives(n, inodes, old_inode)]
            if files.get("track.cdi") != initial["track.cdi"]:
                wrong.append("track.cdi")
            if wrong:
                bad.append((cut, weak, wrong))
    synced, unsynced = set(), []
    for op in ops:
        if op[0] == "fsync":
            synced.add(op[1])
        elif op[0] == "rename" and op[1].endswith(".part") and op[1] not in synced:
            unsynced.append(op[1])
    print("%s: %d operations, %d crash states, %d losing a file%s" % (
        label, len(ops), total, len(bad),
        "; named before its sync: %s" % unsynced if unsynced else ""))
    for cut, weak, wrong in bad[:5]:
        print("  cut after operation %d (%s model): %s" % (
            cut, "weak" if weak else "strict", ", ".join(wrong)))
    return len(bad) + len(unsynced)


def export_output_survives(name, inodes, old_inode):
    aside = name + ".merrow-replaced"
    if name not in old_inode:
        return name not in inodes or inodes[name] >= len(old_inode)
    old = old_inode[name]
    at_name = inodes.get(name)
    if at_name is None:
        return inodes.get(aside) == old  # set aside, and the new file not yet named
    return at_name == old or at_name >= len(old_inode)  # the earlier file, or the new one


def export_runs(merrow, fixture_tool, work):
    """--force exports over an earlier export of the same name, recorded: one that succeeds,
    and one whose renames the system fails at each step."""
    source = os.path.join(work, "export-source.cdi")
    subprocess.run([fixture_tool, "real", source, "400", "900"], check=True,
                   stdout=subprocess.DEVNULL)
    earlier = {"track.cue": b"an earlier sheet\r\n", "track (Track 01).bin": b"a" * 5000}
    outputs = ["track.cue", "track (Track 01).bin", "track (Track 02).bin"]
    failures = 0
    # Two renames set the earlier files aside, three name the outputs.
    for failing in [None, 1, 2, 3, 4, 5]:
        rec = os.path.join(work, "recorded")
        shutil.rmtree(rec, ignore_errors=True)
        os.mkdir(rec)
        shutil.copyfile(source, os.path.join(rec, "track.cdi"))
        for name, data in earlier.items():
            with open(os.path.join(rec, name), "wb") as f:
                f.write(data)
        initial = {n: open(os.path.join(rec, n), "rb").read() for n in os.listdir(rec)}
        command = [merrow, "--export", "cue", "--force", "-o", ".", "track.cdi"]
        trace = os.path.join(work, "trace")
        inject = [] if failing is None else [
            "-e", "inject=renameat2:error=EIO:when=%d" % failing]
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        subprocess.run(["strace", "-qq", "-xx", "-s", "100000000", "-y", "-e", "trace=" + TRACED]
                       + inject + ["-o", trace] + command, cwd=rec, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env)
        ops = parse(trace, rec)
        wrong = False
        if failing is None:
            label = "an export with --force over an earlier one"
            after = sorted(os.listdir(rec))
            if after != sorted(["track.cdi"] + outputs):
                print("%s: left %s" % (label, after))
                wrong = True
        else:
            label = "the same, rename %d failing" % failing
            for name, data in earlier.items():
                if open(os.path.join(rec, name), "rb").read() != data:
                    print("%s: %s was not put back" % (label, name))
                    wrong = True
        wrong = judge_export(label, ops, initial, outputs) > 0 or wrong
        failures += wrong
    return failures


def write_twice(image, fixed_path):
    """The stand-in: the repair written in place, in two writes, synced, with no journal."""
    old, new = open(image, "rb").read(), open(fixed_path, "rb").read()
    first = next(i for i in range(len(old)) if old[i] != new[i])
    last = max(i for i in range(len(old)) if old[i] != new[i])
    middle = (first + last) // 2
    fd = os.open(image, os.O_RDWR)
    os.pwrite(fd, new[first:middle], first)
    os.pwrite(fd, new[middle:last + 1], middle)
    os.fsync(fd)
    os.close(fd)


def main():
    if sys.argv[1] == "write-twice":
        write_twice(sys.argv[2], sys.argv[3])
        return 0
    merrow, fixture_tool = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="merrow-states-")
    try:
        # A real writer's image whose span crosses a 512-byte sector, so a write can tear.
        source = os.path.join(work, "source.cdi")
        fixed_path = os.path.join(work, "fixed.cdi")
        for extra in range(64):
            subprocess.run([fixture_tool, "real", source, "150", str(900 + extra)], check=True,
                           stdout=subprocess.DEVNULL)
            original = open(source, "rb").read()
            shutil.copyfile(source, fixed_path)
            subprocess.run([merrow, fixed_path], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            fixed = open(fixed_path, "rb").read()
            diff = [i for i in range(len(original) - 4096, len(original))
                    if original[i] != fixed[i]]
            if diff and diff[0] // SECTOR != diff[-1] // SECTOR:
                break
        assert fixed != original

        failures = 0
        runs = [
            ("a repair", [merrow, "track.cdi"]),
            ("a repair whose write a file-size limit cuts short",
             ["prlimit", "--fsize=%d" % (first_difference(original, fixed) + 3), merrow,
              "track.cdi"]),
        ]
        for label, command in runs:
            rec = os.path.join(work, "recorded")
            shutil.rmtree(rec, ignore_errors=True)
            os.mkdir(rec)
            shutil.copyfile(source, os.path.join(rec, "track.cdi"))
            record(command, rec, os.path.join(work, "trace"))
            ops = parse(os.path.join(work, "trace"), rec)
            if not any(op[0] == "write" and op[1] == "track.cdi" for op in ops):
                print("%s: no write to the image was recorded" % label)
                failures += 1
                continue
            failures += judge(label, merrow, ops, original, fixed, rec) > 0

        rec = os.path.join(work, "recorded")
        shutil.rmtree(rec, ignore_errors=True)
        os.mkdir(rec)
        shutil.copyfile(source, os.path.join(rec, "track.cdi"))
        record([sys.executable, os.path.realpath(__file__), "write-twice", "track.cdi",
                fixed_path], rec, os.path.join(work, "trace"))
        ops = parse(os.path.join(work, "trace"), rec)
        caught = judge("the stand-in that writes in place twice", merrow, ops, original, fixed, rec)
        if caught == 0:
            print("the harness did not catch the stand-in")
            failures += 1
        export_failures = export_runs(merrow, fixture_tool, work)
        failures += export_failures
        print("%d passed, %d failed" % (9 - failures, failures))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def first_difference(a, b):
    return next(i for i in range(len(a) - 4096, len(a)) if a[i] != b[i])


if __name__ == "__main__":
    sys.exit(main())
