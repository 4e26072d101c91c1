"""Counts the 64-byte lines of each trigger that one frame touched.

Reads the driver's output (trigger addresses, marker addresses) and valgrind
lackey's memory trace of the same run; for each scene and role prints how many
distinct lines of a trigger object the frame read or wrote (the largest count
over the scene's triggers, and how many triggers had each count) and which
line offsets within the object those were.
"""
import bisect
import collections
import sys

LINE = 64


def main(driver_out, trace):
    begin = end = None
    objects = []  # (start, size, scene, role)
    for line in open(driver_out):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "B":
            begin = int(parts[1], 16)
        elif parts[0] == "E":
            end = int(parts[1], 16)
        elif parts[0] == "T":
            objects.append((int(parts[3], 16), int(parts[4]), parts[1], parts[2]))
    scenes = []
    for _, _, scene, _ in objects:
        if scene not in scenes:
            scenes.append(scene)
    by_scene = {s: sorted(o for o in objects if o[2] == s) for s in scenes}

    window = -1  # index of the scene being measured, -1 outside a window
    seen_windows = 0
    touched = collections.defaultdict(set)  # (scene, start) -> line indexes
    starts = []
    objs = []
    for line in open(trace):
        if len(line) < 4 or line[0] == "=" or line[1] not in "LSM":
            continue
        comma = line.find(",", 3)
        if comma < 0:
            continue
        try:
            addr = int(line[3:comma], 16)
            size = int(line[comma + 1:])
        except ValueError:
            continue
        if line[1] in "SM" and addr == begin:
            window = seen_windows
            seen_windows += 1
            objs = by_scene[scenes[window]]
            starts = [o[0] for o in objs]
            continue
        if line[1] in "SM" and addr == end:
            window = -1
            continue
        if window < 0:
            continue
        i = bisect.bisect_right(starts, addr) - 1
        if i < 0:
            continue
        start, osize, scene, _ = objs[i]
        last = addr + size - 1
        if addr >= start + osize:
            continue
        for a in range(addr - addr % LINE, min(last, start + osize - 1) + 1, LINE):
            if a >= start:
                touched[(scene, start)].add((a - start) // LINE)

    for scene in scenes:
        for role in ("up", "nerve"):
            group = [o for o in by_scene[scene] if o[3] == role]
            if not group:
                continue
            counts = collections.Counter(len(touched[(scene, o[0])]) for o in group)
            offsets = collections.Counter()
            for o in group:
                offsets.update(touched[(scene, o[0])])
            aligned = sum(1 for o in group if o[0] % LINE == 0)
            print(f"{scene:10} {role:5} size {group[0][1]:4} bytes, {aligned}/{len(group)} line-aligned: "
                  f"at most {max(counts)} lines touched "
                  f"(triggers by count: {dict(sorted(counts.items()))}; "
                  f"line indexes: {dict(sorted(offsets.items()))})")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
