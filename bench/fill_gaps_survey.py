#!/usr/bin/env python3
"""The validity check and --fill-gaps on the map data sets: how many polygons
are invalid or hinted, what filling adds, whether every valid polygon is then
covered to a relative deviation under 1e-9 (beyond what the module's own
triangles cover twice or outside, which filling leaves), whether an added
triangle overlaps another or the module's (area sums on all, GEOS on a
sample), whether the module's triangles stay byte for byte the same, what
--make-valid leaves uncovered, and what the check and the filling cost.
Prints the Markdown tables for docs/benchmarks.md.

  fill_gaps_survey.py TESS DATA_DIR WORK_DIR [JOBS]
"""
import json
import os
import random
import re
import subprocess
import sys
import time

from shapely.geometry import Polygon
from shapely.ops import unary_union

DATA_SETS = [
    "world-110m-countries", "world-110m-land", "world-50m-countries", "world-50m-land",
    "world-10m-countries", "world-10m-land", "us-10m-counties-albers",
]
SAMPLE_OTHERS = 100   # valid polygons checked with GEOS beside every filled one
SAMPLE_FILLED = 400   # filled polygons checked with GEOS, at most, per data set
SAMPLE_MOST_TRIANGLES = 20000  # larger polygons are left out of the sample: Python's union is slow
RUNS = 3  # of each kind for the times, the median kept


def to_feature_collection(jsonl, out):
    features = []
    with open(jsonl) as f:
        for n, line in enumerate(f):
            rings = [r + [r[0]] for r in json.loads(line)]
            features.append({"type": "Feature", "id": n, "properties": {},
                             "geometry": {"type": "Polygon", "coordinates": rings}})
    with open(out, "w") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f)


def stats_times(text):
    """The summed tesselation, check and filling times a --stats run prints."""
    m = re.search(r"tesselation time summed over workers ([\d.]+) ms"
                  r"(?:; check ([\d.]+) ms)?(?:; filling ([\d.]+) ms)?", text)
    return [float(g) if g else 0.0 for g in m.groups()]


def run_tess(tess, jobs, extra, output_format, path, out):
    """One run writing the triangles to `out`: its wall time in ms and its stdout."""
    args = [tess, "-q", "-j", str(jobs), "-f", output_format, "-o", out] + extra + [path]
    start = time.monotonic()
    done = subprocess.run(args, capture_output=True, text=True)
    wall = (time.monotonic() - start) * 1000
    if done.returncode not in (0, 1):
        sys.exit(f"{' '.join(args)}: exit {done.returncode}\n{done.stderr[:2000]}")
    return wall, done.stdout


def timed_runs(tess, jobs, extra, path, out):
    """RUNS runs of one kind: the median wall time, and the stats of the
    median run when it prints them."""
    runs = sorted((run_tess(tess, jobs, extra, "csv", path, out) for _ in range(RUNS)),
                  key=lambda r: r[0])
    wall, text = runs[len(runs) // 2]
    return wall, (stats_times(text) if "--stats" in extra else None)


def ring_area(points, start, count):
    ox, oy = points[start]
    twice = 0.0
    for k in range(1, count - 1):
        px, py = points[start + k][0] - ox, points[start + k][1] - oy
        qx, qy = points[start + k + 1][0] - ox, points[start + k + 1][1] - oy
        twice += px * qy - qx * py
    return twice / 2


def polygon_area(p):
    area, start = 0.0, 0
    for r, count in enumerate(p["rings"]):
        a = abs(ring_area(p["points"], start, count))
        area += a if r == 0 else -a
        start += count
    return area


def triangle_area(points, t):
    (ax, ay), (bx, by), (cx, cy) = points[t[0]], points[t[1]], points[t[2]]
    return abs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2


def shape_of(p):
    rings, start = [], 0
    for count in p["rings"]:
        rings.append(p["points"][start:start + count])
        start += count
    return Polygon(rings[0], rings[1:])


def triangles_shape(points, triangles):
    return [Polygon([points[i] for i in t]) for t in triangles
            if triangle_area(points, t) > 0]


def geos_check(p):
    """What GEOS finds wrong with one filled polygon, as relative areas."""
    area = abs(polygon_area(p))
    module_count = len(p["triangles"]) - p["added"]
    module = unary_union(triangles_shape(p["points"], p["triangles"][:module_count]))
    added_parts = triangles_shape(p["points"], p["triangles"][module_count:])
    added = unary_union(added_parts)
    shape = shape_of(p)
    return {
        "added outside the polygon": added.difference(shape).area / area,
        "added over the module's": added.intersection(module).area / area,
        "added over each other": (sum(t.area for t in added_parts) - added.area) / area,
        "left uncovered": shape.difference(unary_union([module, added])).area / area,
    }


def survey(tess, jobs, name, geojson, work):
    plain_csv, filled_csv = f"{work}/{name}.csv", f"{work}/{name}-filled.csv"
    # Without --stats or a JSON output tess skips the check: no verdict is shown.
    plain_wall, _ = timed_runs(tess, jobs, [], geojson, plain_csv)
    check_wall, check_times = timed_runs(tess, jobs, ["--stats"], geojson, plain_csv)
    fill_wall, fill_times = timed_runs(tess, jobs, ["--stats", "--fill-gaps"], geojson, filled_csv)
    with open(plain_csv, "rb") as f:
        plain = f.read()
    kept = []
    with open(filled_csv, "rb") as f:
        lines = f.read().split(b"\n")
    kept.append(lines[0].rsplit(b",", 1)[0])
    for line in lines[1:]:
        if line.endswith(b",0"):
            kept.append(line[:-2])
    same = b"\n".join(kept) + b"\n" == plain

    filled_json = f"{work}/{name}-filled.json"
    run_tess(tess, jobs, ["--fill-gaps"], "json", geojson, filled_json)
    with open(filled_json) as f:
        polygons = json.load(f)["polygons"]
    r = {"polygons": len(polygons), "same": same, "valid": 0, "invalid": 0, "hinted": 0,
         "filled": 0, "added": 0, "off_before": 0, "off_after": 0, "excess": 0,
         "worst_excess": 0.0, "off_less_excess": 0, "worst_without_excess": 0.0,
         "worst_less_excess": 0.0, "errors": 0}
    filled, others = [], []
    for p in polygons:
        r["hinted"] += "hint" in p
        r["errors"] += "check_error" in p
        if not p.get("valid"):
            r["invalid"] += 1
            continue
        r["valid"] += 1
        area = abs(polygon_area(p))
        module_count = len(p["triangles"]) - p.get("added", 0)
        before = sum(triangle_area(p["points"], t) for t in p["triangles"][:module_count])
        after = before + sum(triangle_area(p["points"], t) for t in p["triangles"][module_count:])
        excess = p.get("excess", 0.0)
        r["off_before"] += abs(before - area) >= 1e-9 * area
        r["off_after"] += abs(after - area) >= 1e-9 * area
        # What the module's triangles cover twice or outside stays; the rest
        # of the deviation is what filling leaves.
        less_excess = abs(after - excess - area) / area
        r["off_less_excess"] += less_excess >= 1e-9
        r["worst_less_excess"] = max(r["worst_less_excess"], less_excess)
        if excess > 0:
            r["excess"] += 1
            r["worst_excess"] = max(r["worst_excess"], excess / area)
        else:
            r["worst_without_excess"] = max(r["worst_without_excess"], abs(after - area) / area)
        if p.get("added", 0) > 0:
            r["filled"] += 1
            r["added"] += p["added"]
            filled.append(p)
        else:
            others.append(p)
    rng = random.Random(20261224)
    sample = (rng.sample(filled, min(SAMPLE_FILLED, len(filled))) +
              rng.sample(others, min(SAMPLE_OTHERS, len(others))))
    sample = [p for p in sample if len(p["triangles"]) <= SAMPLE_MOST_TRIANGLES]
    worst = {}
    for p in sample:
        for k, v in geos_check({**p, "added": p.get("added", 0)}).items():
            worst[k] = max(worst.get(k, 0.0), v)
    r["sample"] = len(sample)
    r["geos_worst"] = worst
    r["walls"] = (plain_wall, check_wall, fill_wall)
    r["tesselation"], r["check"], _ = check_times
    r["filling"] = fill_times[2]
    return r


def repaired_survey(tess, jobs, name, geojson, work):
    """--make-valid before --fill-gaps: what the repair leaves invalid, and
    how many polygons are then still off by 1e-9 beyond the module's excess."""
    out = f"{work}/{name}-repaired.json"
    run_tess(tess, jobs, ["--make-valid", "--fill-gaps"], "json", geojson, out)
    with open(out) as f:
        polygons = json.load(f)["polygons"]
    r = {"polygons": len(polygons), "repaired": 0, "invalid": 0, "off": 0}
    for p in polygons:
        r["repaired"] += "repaired" in p
        if not p.get("valid"):
            r["invalid"] += 1
            continue
        area = abs(polygon_area(p))
        covered = sum(triangle_area(p["points"], t) for t in p["triangles"])
        r["off"] += abs(covered - p.get("excess", 0.0) - area) >= 1e-9 * area
    return r


def main():
    tess, data, work = sys.argv[1], sys.argv[2], sys.argv[3]
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 4
    os.makedirs(work, exist_ok=True)
    results = {}
    for name in DATA_SETS:
        geojson = f"{work}/{name}.geojson"
        to_feature_collection(f"{data}/{name}.jsonl", geojson)
        results[name] = survey(tess, jobs, name, geojson, work)
        results[name]["with_repair"] = repaired_survey(tess, jobs, name, geojson, work)
        print(f"{name}: done", file=sys.stderr)

    print("| data set | polygons | invalid | meridian hint | valid over 1e-9 before | "
          "filled | added triangles | valid over 1e-9 after | of them with module excess | "
          "worst after, no excess | over 1e-9 after, less the excess | "
          "module's triangles byte-identical |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for name, r in results.items():
        print(f"| {name} | {r['polygons']} | {r['invalid']} | {r['hinted']} | {r['off_before']} | "
              f"{r['filled']} | {r['added']} | {r['off_after']} | {r['excess']} | "
              f"{r['worst_without_excess']:.1e} | {r['off_less_excess']} "
              f"(worst {r['worst_less_excess']:.1e}) | {'yes' if r['same'] else 'NO'} |")
    print()
    print("| data set | valid polygons with module excess | worst excess, share of the area |")
    print("|---|---:|---:|")
    for name, r in results.items():
        print(f"| {name} | {r['excess']} | {r['worst_excess']:.2g} |")
    print()
    print("| data set | polygons after --make-valid | of them from a repair | still invalid | "
          "valid over 1e-9 after filling, less the excess |")
    print("|---|---:|---:|---:|---:|")
    for name, r in results.items():
        m = r["with_repair"]
        print(f"| {name} | {m['polygons']} | {m['repaired']} | {m['invalid']} | {m['off']} |")
    print()
    print("| data set | GEOS sample | added outside | added over the module's | "
          "added over each other | left uncovered |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, r in results.items():
        w = r["geos_worst"]
        cols = " | ".join(f"{w.get(k, 0.0):.1e}" for k in (
            "added outside the polygon", "added over the module's", "added over each other",
            "left uncovered"))
        print(f"| {name} | {r['sample']} | {cols} |")
    print()
    print(f"| data set | tesselation ms (summed) | check ms (summed) | filling ms (summed) | "
          f"run ms, -j {jobs} | with --stats (check) | with --stats --fill-gaps |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name, r in results.items():
        plain, check, fill = r["walls"]
        print(f"| {name} | {r['tesselation']:.0f} | {r['check']:.0f} | {r['filling']:.0f} | "
              f"{plain:.0f} | {check:.0f} | {fill:.0f} |")
    errors = sum(r["errors"] for r in results.values())
    print()
    print(f"Polygons the check or filling could not do: {errors}.")


if __name__ == "__main__":
    main()
