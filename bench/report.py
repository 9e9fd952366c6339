#!/usr/bin/env python3
"""Writes docs/benchmarks.md and its plot from the results of scripts/bench.

Reads, in the results folder: status.csv (how each run ended), one
<data set>.<library>.csv per map data set and library (a row a polygon),
synthetic.<library>.csv (a row a family and size), hard.<shape>.<library>.csv
(a row a call), the profile (profile.self.txt, profile.inclusive.txt from
callgrind_annotate), the output of differential_files,
differential.<data set>.txt, with the vertex limit of its literal runs in
differential_up_to, and what the script noted about the machine (cores,
load_before, load_after, cpu_before, cpu_after, timed_seconds,
total_seconds). polytess appears as three libraries: "polytess", the
module's automatic choice of pass, and "polytess-literal" and
"polytess-indexed", each pass forced. Every figure in the output comes from
those files or from the machine. The sections of the existing document whose
heading starts with "## tess:" are kept as they are, after the rest.
"""

import argparse
import csv
import datetime
import json
import math
import os
import platform
import re
import subprocess
import tempfile
from pathlib import Path

LIBRARIES = ["polytess", "polytess-literal", "polytess-indexed", "glu", "cgal", "geos", "earcut"]
TITLES = {
    "polytess": "polytess",
    "polytess-literal": "polytess, literal pass",
    "polytess-indexed": "polytess, indexed pass",
    "glu": "GLU tesselator",
    "cgal": "CGAL CDT",
    "geos": "GEOS CDT",
    "earcut": "earcut (JS)",
}
FAMILIES = ["ngon", "star", "comb", "spiral", "holes"]
FAMILY_TITLES = {
    "ngon": "regular n-gon",
    "star": "random star polygon",
    "comb": "comb (n/4 teeth)",
    "spiral": "spiral band (four turns)",
    "holes": "square with k×k square holes",
}
DEVIATION_LIMIT = 1e-6
# Sizes below this are left out of the growth fit: fixed costs rule there.
FIT_FROM = 300
# The polygons counted as small when the automatic choice is held against
# the literal pass: under this many vertices.
SMALL = 100
# The targets polytess's automatic choice is held to, against earcut; the
# two run with a budget of their own.
TARGET_LIBRARIES = ["polytess", "earcut"]
PER_TRIANGLE_SET = "world-50m-countries"
PER_TRIANGLE_TARGET = 0.4e-6   # seconds per triangle over the whole set
# Size classes of the per-triangle set: (title, fewest vertices, most).
SIZE_CLASSES = [("under 150 vertices", 0, 149), ("150 to 2,000 vertices", 150, 2000),
                ("over 2,000 vertices", 2001, math.inf)]
CLASS_TARGET = 2               # polytess ÷ earcut in each size class
POLYGON_TARGET = 5             # polytess ÷ earcut on any one polygon of the set
TOTAL_TARGETS = [("world-10m-countries", 2), ("world-10m-land", 3)]
SMALL_FAMILIES = ["ngon", "star"]
SMALL_UP_TO = 149              # the small sizes: up to this many vertices
SMALL_TARGET = 1.5             # polytess ÷ earcut per call at each small size
MAP_GROWTH_SETS = ["world-50m-countries", "world-10m-countries", "world-10m-land"]
GROWTH_TARGETS = {"map": 1.3, "ngon": 1.3, "spiral": 1.3, "star": 1.5, "comb": 1.5, "holes": 1.5}
HARD_TARGET = 2                # seconds, on each hard shape
HARD_TITLES = {
    "star-30000": "random star of 30,000 points",
    "straight-side-30000": "a straight side densified to 30,000 points",
    "tiny-holes-10000": "10,000 tiny holes in a square",
    "collinear-100000": "100,000 collinear points",
    "comb-100000": "a 100,000-point comb",
}
# The hand-kept sections of the document, kept as they are.
KEPT_HEADING = "## tess:"
BENCH = Path(__file__).resolve().parent
# polytess's three runs in one hue, the forced passes dashed; the peers take
# gnuplot's own colours.
LINE_STYLES = {
    "polytess": "lc rgb '#6a1b9a' lw 1.5",
    "polytess-literal": "lc rgb '#d05ce3' dt 2",
    "polytess-indexed": "lc rgb '#38006b' dt 4",
}


def is_polytess(lib):
    return lib == "polytess" or lib.startswith("polytess-")


def run(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return ""


# ---------------------------------------------------------------- formatting

def seconds_text(s):
    if s >= 1:
        return f"{s:.3g} s"
    if s >= 1e-3:
        return f"{s * 1e3:.3g} ms"
    return f"{s * 1e6:.3g} µs"


def bytes_text(b):
    if b >= 1 << 20:
        return f"{b / (1 << 20):.3g} MiB"
    if b >= 1 << 10:
        return f"{b / (1 << 10):.3g} KiB"
    return f"{b:.0f} B"


def count_text(x):
    return f"{x:,.0f}" if x >= 100 else f"{x:.3g}"


def ratio_text(r):
    return "—" if r is None else (f"{r:.3g}×" if r < 1000 else f"{r:,.0f}×")


def deviation_text(d):
    return "0" if d == 0 else f"{d:.2g}"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def fit_exponent(points):
    """Least-squares slope of log time against log n, or None."""
    points = [(n, t) for n, t in points if n >= FIT_FROM and t > 0]
    if len(points) < 2:
        return None
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    if sxx == 0:
        return None
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx


# ---------------------------------------------------------------- inputs

def read_status(results):
    path = results / "status.csv"
    if not path.exists():
        return {}
    with path.open() as f:
        return {row["run"]: int(row["status"]) for row in csv.DictReader(f)}


def longest_runs(results, count=3):
    """The longest timed runs, as text: "label (N s)", longest first."""
    path = results / "status.csv"
    if not path.exists():
        return ""
    with path.open() as f:
        runs = [(int(row["seconds"]), row["run"]) for row in csv.DictReader(f)
                if (row.get("seconds") or "").isdigit()]
    return ", ".join(f"{run} ({seconds} s)" for seconds, run in sorted(runs, reverse=True)[:count])


def status_text(code):
    if code == 124:
        return "cut off by the timeout"
    if code > 128:
        return f"ended by signal {code - 128}"
    return f"ended with status {code}"


def read_dataset(path):
    rows = {}
    with path.open() as f:
        for row in csv.DictReader(f):
            rows[int(row["index"])] = {
                "vertices": int(row["vertices"]),
                "status": row["status"],
                "seconds": float(row["seconds"]),
                "triangles": int(row["triangles"]),
                "covered": float(row["covered"]),
                "area": float(row["area"]),
                "heap": float(row["heap_bytes"]),
                "allocations": number_or_none(row.get("allocations")),
                "pool": float(row["pool_bytes"]),
                "left": float(row["budget_left"]),
                "flatten": number_or_none(row.get("flatten_seconds")),
            }
    return rows


def number_or_none(text):
    """A CSV field as a number, or None where the library gives none."""
    return float(text) if text not in (None, "") else None


def read_cells(path, library):
    """The rows of a synthetic CSV, keyed (family, library, n): the sweep's
    cells, or a hard shape's calls, n being the call's number."""
    cells = {}
    with path.open() as f:
        for row in csv.DictReader(f):
            n = int(row["n"])
            cell = {"n": n, "status": row["status"], "message": row["message"]}
            if row["status"] == "ok":
                cell.update(seconds=float(row["seconds"]), vertices=int(row["vertices"]),
                            triangles=int(row["triangles"]), deviation=float(row["deviation"]),
                            heap=float(row["heap_bytes"]), allocations=number_or_none(row["allocations"]),
                            pool=float(row["pool_bytes"]))
            elif row["status"] == "skipped":
                cell["vertices"] = int(row["vertices"])
            cells[(row["family"], library, n)] = cell
    return cells


def predicted_seconds(message):
    m = re.search(r"take ([0-9.e+]+) s", message)
    return float(m.group(1)) if m else None


# ---------------------------------------------------------------- machine

def read_text(path):
    return path.read_text().strip() if path.exists() else ""


def cpu_busy(results):
    """Busy cores of the whole machine, on average, over the timed runs."""
    before, after = read_text(results / "cpu_before").split(), read_text(results / "cpu_after").split()
    if len(before) != 2 or len(after) != 2:
        return None
    busy = float(after[0]) - float(before[0])
    total = float(after[1]) - float(before[1])
    return busy / total * (os.cpu_count() or 1) if total > 0 else None


def duration_text(seconds_file):
    text = read_text(seconds_file)
    if not text.isdigit():
        return "unknown"
    s = int(text)
    return f"{s // 60} min {s % 60:02d} s" if s >= 60 else f"{s} s"


def module_flags(build):
    """The flags the module's code was compiled with, as the build used them."""
    flags = build / "CMakeFiles" / "polytess_core.dir" / "flags.make"
    if not flags.exists():
        return ""
    m = re.search(r"^CXX_FLAGS = (.*)$", flags.read_text(), re.M)
    if not m:
        return ""
    kept = [f for f in m.group(1).split() if f.startswith(("-O", "-D", "-ff", "-fno-fast", "-march"))]
    return f", the module with {' '.join(kept)}"


def machine(results):
    cpu = ""
    mhz = ""
    if Path("/proc/cpuinfo").exists():
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name") and not cpu:
                cpu = line.split(":", 1)[1].strip()
            if line.startswith("cpu MHz") and not mhz:
                mhz = f"{float(line.split(':', 1)[1]):.0f}"
    memory = ""
    if Path("/proc/meminfo").exists():
        kib = int(Path("/proc/meminfo").read_text().split()[1])
        memory = f"{kib / (1 << 20):.0f} GiB"
    os_name = platform.platform()
    if Path("/etc/os-release").exists():
        for line in Path("/etc/os-release").read_text().splitlines():
            if line.startswith("PRETTY_NAME="):
                os_name = line.split("=", 1)[1].strip('"') + ", Linux " + platform.release()
    cache = results.parent / "CMakeCache.txt"
    compiler = ""
    if cache.exists():
        text = cache.read_text()
        m = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", text, re.M)
        if m:
            compiler = run([m.group(1), "--version"]).splitlines()[0]
        compiler += module_flags(results.parent)
    commit = read_text(results / "commit") or "unknown"
    changed = changed_module_files(results)
    busy = cpu_busy(results)
    cores = read_text(results / "cores")
    return {
        "date": read_text(results / "started")
                or datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "commit": commit + (" with uncommitted changes to " + ", ".join(f"`{p}`" for p in changed)
                            if changed else ""),
        "load": f"{read_text(results / 'load_before') or 'unknown'} before, "
                f"{read_text(results / 'load_after') or 'unknown'} after"
                + (f"; {busy:.1f} of {os.cpu_count()} logical CPUs busy on average over them, "
                   f"ours included" if busy is not None else ""),
        "cores": (f"first polytess (its own choice of pass) and earcut, two runs at a time on the cores "
                  f"{read_text(results / 'target_cores') or '?'}, nothing else of ours beside them; then the "
                  f"peers and the forced passes, {len(cores.split(','))} at a time on the cores {cores}; "
                  "each worker pinned to its core" if cores else "unknown"),
        "wall": f"{duration_text(results / 'timed_seconds')} for the timed runs (of which "
                f"{duration_text(results / 'targets_seconds')} for polytess and earcut), "
                f"{duration_text(results / 'total_seconds')} from start to the report"
                + (f"; the longest runs: {longest_runs(results)}" if longest_runs(results) else ""),
        "cpu": f"{cpu}, {os.cpu_count()} logical CPUs" + (f" at {mhz} MHz" if mhz else ""),
        "memory": memory,
        "os": os_name,
        "compiler": compiler,
    }


def changed_module_files(results):
    """Sources of the build that differed from the commit when the run began."""
    path = results / "changes"
    if not path.exists():
        return []
    names = [line[3:] for line in path.read_text().splitlines()]
    return [n for n in names if n.endswith((".cpp", ".h", ".txt", ".map", ".cmake"))]


def versions():
    def deb(package):
        return run(["dpkg-query", "-W", "-f=${Version}", package]) or "not installed"

    earcut = BENCH / "node_modules" / "earcut" / "package.json"
    return {
        "glu": f"libglu1-mesa-dev {deb('libglu1-mesa-dev')}",
        "cgal": f"libcgal-dev {deb('libcgal-dev')}",
        "geos": f"libgeos-dev {deb('libgeos-dev')}",
        "earcut": (f"earcut {json.loads(earcut.read_text())['version']}" if earcut.exists() else "earcut")
                  + f", node {run(['node', '--version'])}",
        "benchmark": f"libbenchmark-dev {deb('libbenchmark-dev')}",
    }


# ---------------------------------------------------------------- map data sets

def summarize(rows):
    ok = [r for r in rows.values() if r["status"] == "ok"]
    measured = [r for r in ok if r["area"] > 0]
    area = sum(r["area"] for r in measured)
    seconds = sum(r["seconds"] for r in ok)
    vertices = sum(r["vertices"] for r in ok)
    return {
        "ok": len(ok),
        "failed": sum(r["status"] == "failed" for r in rows.values()),
        "skipped": sorted((r for r in rows.values() if r["status"] == "skipped"), key=lambda r: r["vertices"]),
        "seconds": seconds,
        "per_vertex": seconds / vertices if vertices else 0,
        "vertices": vertices,
        "triangles": sum(r["triangles"] for r in ok),
        "deviation": sum(abs(r["covered"] - r["area"]) for r in measured) / area if area else 0,
        "above": sum(abs(r["covered"] - r["area"]) / r["area"] > DEVIATION_LIMIT for r in measured),
        "heap": max((r["heap"] for r in ok), default=0),
        "pool": max((r["pool"] for r in ok), default=0),
    }


def common_ratio(base, other):
    """Time of `base` over time of `other` on the polygons both finished."""
    both = [i for i, r in base.items() if r["status"] == "ok" and other.get(i, {}).get("status") == "ok"]
    a = sum(base[i]["seconds"] for i in both)
    b = sum(other[i]["seconds"] for i in both)
    return (a / b if b > 0 else None), len(both)


def skipped_text(title, s, budget):
    skipped = s["skipped"]
    if not skipped:
        return None
    first = skipped[0]
    return (f"{title} skipped {len(skipped)} polygon{'s' if len(skipped) > 1 else ''} of "
            f"{first['vertices']:,}–{skipped[-1]['vertices']:,} vertices: the smallest of them was "
            f"predicted to take {seconds_text(first['seconds'])}, "
            + (f"with {seconds_text(first['left'])} left of the {budget:g} s budget."
               if first["left"] > 0 else f"with the {budget:g} s budget spent."))


def dataset_section(name, runs, status, budget, target_budget):
    complete = max(runs.values(), key=len)
    polygons = len(complete)
    vertices = sum(r["vertices"] for r in complete.values())
    out = [f"### {name}", "", f"{polygons:,} polygons, {vertices:,} vertices.", ""]
    rows = []
    notes = []
    summaries = {lib: summarize(r) for lib, r in runs.items()}
    for lib in [l for l in LIBRARIES if l in runs]:
        s = summaries[lib]
        ratio = None
        if lib != "polytess" and "polytess" in runs:
            ratio, _ = common_ratio(runs["polytess"], runs[lib])
        rows.append([
            TITLES[lib], f"{s['ok']:,}", f"{s['failed']:,}", f"{len(s['skipped']):,}",
            seconds_text(s["seconds"]), count_text(s["per_vertex"] * 1e9), f"{s['triangles']:,}",
            deviation_text(s["deviation"]), f"{s['above']:,}", bytes_text(s["heap"]),
            bytes_text(s["pool"]) if is_polytess(lib) else "—", ratio_text(ratio),
        ])
        skipped = skipped_text(TITLES[lib], s, target_budget if lib in TARGET_LIBRARIES else budget)
        if skipped:
            notes.append(skipped)
        code = status.get(f"{name}/{lib}", 0)
        if code != 0:
            notes.append(f"The {TITLES[lib]} run {status_text(code)}; its polygons up to then are counted.")
    out.append(table(["library", "polygons run", "failed", "skipped", "total time", "ns / vertex",
                      "triangles", "area deviation", f"polygons > {DEVIATION_LIMIT:g}", "peak heap",
                      "pool bytes", "polytess ÷ this"], rows))
    if notes:
        out += [""] + [f"- {n}" for n in notes]
    return "\n".join(out), summaries


# ---------------------------------------------------------------- synthetic families

def family_section(family, cells, libraries, cap):
    sizes = sorted({n for (f, _, n) in cells if f == family})
    out = [f"### {FAMILY_TITLES[family]}", ""]
    rows = []
    marked = False
    over = False
    for n in sizes:
        row = [f"{n:,}"]
        vertices = None
        for lib in libraries:
            c = cells.get((family, lib, n))
            if c is None:
                row.append("not run")
            elif c["status"] == "ok":
                vertices = c["vertices"]
                flag = "*" if c["deviation"] > DEVIATION_LIMIT else ""
                marked |= bool(flag)
                late = "†" if c["seconds"] > cap else ""
                over |= bool(late)
                row.append(seconds_text(c["seconds"]) + flag + late)
            elif c["status"] == "skipped":
                p = predicted_seconds(c["message"])
                row.append(f"over cap (~{seconds_text(p)})" if p else "over cap")
            else:
                row.append("failed")
        row.insert(1, f"{vertices:,}" if vertices else "")
        rows.append(row)
    exponents = ["growth exponent", ""]
    for lib in libraries:
        e = fit_exponent([(c["vertices"], c["seconds"]) for (f, l, _), c in cells.items()
                          if f == family and l == lib and c["status"] == "ok"])
        exponents.append(f"{e:.2f}" if e is not None else "—")
    rows.append(exponents)
    out.append(table(["n", "vertices"] + [TITLES[l] for l in libraries], rows))
    if marked:
        out += ["", f"\\* the triangles' area deviates from the polygon's by more than {DEVIATION_LIMIT:g}."]
    if over:
        out += ["", f"† the call took longer than the cap of {cap:g} s: the prediction from the smaller "
                "sizes fell short."]
    out += ["", "Peak heap per call (polytess: pool bytes per call, then heap):", ""]
    rows = []
    for n in sizes:
        row = [f"{n:,}"]
        for lib in libraries:
            c = cells.get((family, lib, n))
            if c is None or c["status"] != "ok":
                row.append("")
            elif is_polytess(lib):
                row.append(f"{bytes_text(c['pool'])} pool, {bytes_text(c['heap'])} heap")
            elif lib == "earcut" and c["heap"] <= 0:
                row.append("—")
            else:
                row.append(bytes_text(c["heap"]))
        rows.append(row)
    out.append(table(["n"] + [TITLES[l] for l in libraries], rows))
    return "\n".join(out)


def baseline_section(cells):
    """polytess alone: the figures later speed work is measured against."""
    rows = []
    for family in FAMILIES:
        for (f, lib, n), c in sorted(cells.items(), key=lambda kv: kv[0][2]):
            if f != family or lib != "polytess":
                continue
            if c["status"] == "ok":
                rows.append([FAMILY_TITLES[family], f"{c['vertices']:,}", seconds_text(c["seconds"]),
                             f"{c['triangles']:,}", f"{c['pool']:,.0f}", deviation_text(c["deviation"])])
            else:
                rows.append([FAMILY_TITLES[family], f"{n:,} (nominal)", c["message"] or c["status"], "", "", ""])
    return table(["family", "vertices", "time per call", "triangles", "pool bytes per call",
                  "area deviation"], rows)


def largest_common_ratio(cells, family, lib):
    """polytess's time over lib's at the largest size both ran."""
    both = [n for (f, l, n), c in cells.items() if f == family and l == "polytess" and c["status"] == "ok"
            and cells.get((family, lib, n), {}).get("status") == "ok"]
    if not both:
        return None, None
    n = max(both)
    return cells[(family, "polytess", n)]["seconds"] / cells[(family, lib, n)]["seconds"], \
        cells[(family, lib, n)]["vertices"]


# ---------------------------------------------------------------- the passes side by side

def finished(rows, keep=lambda r: True):
    return {i for i, r in rows.items() if r["status"] == "ok" and keep(r)}


def total_ratio(base, other, keep=lambda r: True):
    """Total time of `base` over `other` on the polygons both finished that
    `keep` accepts: (ratio or None, polygons, base total, other total)."""
    both = finished(base, keep) & finished(other)
    a = sum(base[i]["seconds"] for i in both)
    b = sum(other[i]["seconds"] for i in both)
    return (a / b if b > 0 else None), len(both), a, b


def worst_polygon(base, other):
    """The polygon both finished with the largest time of `base` over
    `other`: (ratio, index, vertices, base seconds, other seconds) or None."""
    worst = None
    for i in finished(base) & finished(other):
        if other[i]["seconds"] <= 0:
            continue
        r = base[i]["seconds"] / other[i]["seconds"]
        if worst is None or r > worst[0]:
            worst = (r, i, base[i]["vertices"], base[i]["seconds"], other[i]["seconds"])
    return worst


def not_finished(rows, other):
    """Polygons `other` finished that `rows` did not: skipped or failed."""
    return len(finished(other) - finished(rows))


def total_text(rows):
    s = summarize(rows)
    extra = [f"{n:,} {what}" for n, what in [(len(s["skipped"]), "skipped"), (s["failed"], "failed")] if n]
    return seconds_text(s["seconds"]) + (f" ({', '.join(extra)})" if extra else "")


def worst_text(worst, names=None):
    if worst is None:
        return "—"
    r, index, vertices, a, b = worst
    return (f"{ratio_text(r)}: polygon {index:,} ({polygon_name(names, index)}{vertices:,} vertices), "
            f"{seconds_text(a)} against {seconds_text(b)}")


def small_sizes(cells, family):
    """The sizes of a family both the literal pass and the automatic choice
    ran under SMALL vertices, or else the smallest size both ran: (sizes,
    whether they are under SMALL)."""
    both = sorted(n for (f, l, n), c in cells.items() if f == family and l == "polytess"
                  and c["status"] == "ok" and cells.get((f, "polytess-literal", n), {}).get("status") == "ok")
    under = [n for n in both if cells[(family, "polytess", n)]["vertices"] < SMALL]
    if under:
        return under, True
    return both[:1], False


def cell_ratio(cells, family, a, b, n):
    ca, cb = cells.get((family, a, n), {}), cells.get((family, b, n), {})
    if ca.get("status") != "ok" or cb.get("status") != "ok" or cb["seconds"] <= 0:
        return None
    return ca["seconds"] / cb["seconds"]


def exponent_of(cells, family, lib):
    return fit_exponent([(c["vertices"], c["seconds"]) for (f, l, _), c in cells.items()
                         if f == family and l == lib and c["status"] == "ok"])


def passes_section(datasets, cells, names):
    """Literal pass, indexed pass and the automatic choice side by side, and
    the automatic choice against earcut."""
    out = ["## Literal pass, indexed pass and the automatic choice", "",
           "polytess run three times over the same polygons: with `POLYTESS_PASS=literal` and "
           "`POLYTESS_PASS=indexed` forcing one pass, and with the variable unset, the module choosing "
           "(\"automatic\", what a host gets). Each run has its own budget, so the slow literal pass "
           "skips large polygons the others finish; a total is over the polygons that run finished "
           "(skipped and failed ones in brackets), a ratio over the polygons both finished (how many "
           "in brackets).", ""]
    rows = []
    for name in sorted(datasets):
        runs = datasets[name]
        if "polytess" not in runs:
            continue
        auto = runs["polytess"]
        row = [name, f"{len(max(runs.values(), key=len)):,}"]
        for lib in ["polytess-literal", "polytess-indexed", "polytess"]:
            row.append(total_text(runs[lib]) if lib in runs else "not run")
        for lib in ["polytess-literal", "polytess-indexed"]:
            if lib in runs:
                r, count, _, _ = total_ratio(runs[lib], auto)
                row.append(f"{ratio_text(r)} ({count:,})")
            else:
                row.append("—")
        rows.append(row)
    if rows:
        out += ["Map data sets, total time:", "",
                table(["data set", "polygons", "literal pass", "indexed pass", "automatic",
                       "literal ÷ automatic", "indexed ÷ automatic"], rows), ""]
    rows = []
    for name in sorted(datasets):
        runs = datasets[name]
        if "polytess" not in runs:
            continue
        auto = runs["polytess"]
        row = [name]
        if "earcut" in runs:
            r, count, _, _ = total_ratio(auto, runs["earcut"])
            row += [f"{ratio_text(r)} ({count:,})", worst_text(worst_polygon(auto, runs["earcut"]), names.get(name))]
        else:
            row += ["earcut not run", "—"]
        if "polytess-literal" in runs:
            r, count, a, b = total_ratio(auto, runs["polytess-literal"], lambda x: x["vertices"] < SMALL)
            row += [seconds_text(b), seconds_text(a), f"{ratio_text(r)} ({count:,})"]
        else:
            row += ["—", "—", "—"]
        rows.append(row)
    if rows:
        out += ["The automatic choice against earcut (total, and the polygon with the largest ratio; "
                "polygons are numbered from 0 in file order, as the CSVs' index column), and on the "
                f"polygons under {SMALL} vertices against the literal pass:", "",
                table(["data set", "automatic ÷ earcut", "worst polygon, automatic ÷ earcut",
                       f"< {SMALL} vertices: literal", f"< {SMALL} vertices: automatic",
                       "automatic ÷ literal"], rows), ""]
    rows = []
    any_under = False
    for family in FAMILIES:
        if not any(k[0] == family and is_polytess(k[1]) for k in cells):
            continue
        exps = {lib: exponent_of(cells, family, lib) for lib in ["polytess-literal", "polytess-indexed", "polytess"]}
        sizes, under = small_sizes(cells, family)
        any_under |= under
        small = [(n, cell_ratio(cells, family, "polytess", "polytess-literal", n)) for n in sizes]
        both = [n for (f, l, n), c in cells.items() if f == family and l == "polytess" and c["status"] == "ok"
                and cells.get((f, "polytess-literal", n), {}).get("status") == "ok"]
        largest = max(both) if both else None
        rows.append([FAMILY_TITLES[family]]
                    + [f"{e:.2f}" if e is not None else "—" for e in exps.values()]
                    + [f"{ratio_text(cell_ratio(cells, family, 'polytess-literal', 'polytess', largest))} "
                       f"(at {cells[(family, 'polytess', largest)]['vertices']:,})" if largest else "—",
                       "; ".join(f"{ratio_text(r)} (at {cells[(family, 'polytess', n)]['vertices']:,})"
                                 for n, r in small) or "—"])
    if rows:
        small_note = (f"at the sizes under {SMALL} vertices" if any_under else
                      f"at the smallest size of the sweep (it has none under {SMALL} vertices)")
        out += [f"Synthetic families: growth exponents, the literal pass's time over the automatic "
                f"choice's at the largest size both ran, and the automatic choice's over the literal "
                f"pass's {small_note}:", "",
                table(["family", "exponent: literal", "exponent: indexed", "exponent: automatic",
                       "literal ÷ automatic, largest", "automatic ÷ literal, small"], rows), ""]
    return "\n".join(out)


# ---------------------------------------------------------------- the targets

def verdict(value, limit, missing=0, exponent=False):
    """Met, or missed and by how much: the factor over a ratio or time limit,
    the excess over an exponent."""
    if value is None:
        return "not measured"
    if value > limit:
        return f"**missed** by {value - limit:.2f}" if exponent else f"**missed**: {value / limit:.3g}× the limit"
    if missing:
        return f"not shown: {missing:,} polygon{'s' if missing > 1 else ''} not run"
    return "met"


def polygon_name(names, index):
    name = names[index] if names and index < len(names) else ""
    return f"{name}, " if name else ""


def per_triangle(rows, keep=lambda r: True):
    """Seconds per triangle over the polygons `rows` finished that `keep`
    accepts, with the polygons, triangles and seconds: (µs, count, triangles, seconds)."""
    ok = [r for r in rows.values() if r["status"] == "ok" and keep(r)]
    triangles = sum(r["triangles"] for r in ok)
    seconds = sum(r["seconds"] for r in ok)
    return (seconds / triangles if triangles else None), len(ok), triangles, seconds


def in_class(lo, hi):
    return lambda r: lo <= r["vertices"] <= hi


def map_exponent(rows):
    return fit_exponent([(r["vertices"], r["seconds"]) for r in rows.values() if r["status"] == "ok"])


def small_ratios(cells, family):
    """(n, vertices, polytess seconds, earcut seconds, ratio) at each small size both ran."""
    out = []
    for (f, lib, n), c in sorted(cells.items(), key=lambda kv: kv[0][2]):
        if f != family or lib != "polytess" or c["status"] != "ok" or c["vertices"] > SMALL_UP_TO:
            continue
        e = cells.get((family, "earcut", n), {})
        if e.get("status") == "ok" and e["seconds"] > 0:
            out.append((n, c["vertices"], c["seconds"], e["seconds"], c["seconds"] / e["seconds"]))
    return out


def most_allocations(datasets, cells):
    """The most heap allocations one steady-state polytess call made, over
    every polygon and cell, and how many calls were counted."""
    counts = [r["allocations"] for runs in datasets.values() for r in runs.get("polytess", {}).values()
              if r["status"] == "ok" and r["allocations"] is not None]
    counts += [c["allocations"] for (f, lib, n), c in cells.items()
               if lib == "polytess" and c["status"] == "ok" and c.get("allocations") is not None]
    return (max(counts) if counts else None), len(counts)


def targets_section(datasets, cells, hard, hard_limit, names):
    rows = []
    runs = datasets.get(PER_TRIANGLE_SET, {})
    auto, earcut = runs.get("polytess"), runs.get("earcut")
    if auto:
        us, count, triangles, _ = per_triangle(auto)
        missing = len(max(runs.values(), key=len)) - count
        rows.append([f"{PER_TRIANGLE_SET}: at most {PER_TRIANGLE_TARGET * 1e6:g} µs per triangle in total",
                     f"{us * 1e6:.3g} µs over {triangles:,} triangles of {count:,} polygons" if us else "—",
                     verdict(us, PER_TRIANGLE_TARGET, missing)])
    if auto and earcut:
        for title, lo, hi in SIZE_CLASSES:
            r, count, a, b = total_ratio(auto, earcut, in_class(lo, hi))
            rows.append([f"{PER_TRIANGLE_SET}, polygons {title}: within {CLASS_TARGET:g}× of earcut",
                         f"{ratio_text(r)} over {count:,} polygons ({seconds_text(a)} against {seconds_text(b)})"
                         if r is not None else "—",
                         verdict(r, CLASS_TARGET, not_finished(auto, earcut))])
        worst = worst_polygon(auto, earcut)
        rows.append([f"{PER_TRIANGLE_SET}: no polygon over {POLYGON_TARGET:g}× earcut",
                     worst_text(worst, names.get(PER_TRIANGLE_SET)),
                     verdict(worst[0] if worst else None, POLYGON_TARGET, not_finished(auto, earcut))])
    for name, limit in TOTAL_TARGETS:
        runs = datasets.get(name, {})
        if "polytess" in runs and "earcut" in runs:
            r, count, a, b = total_ratio(runs["polytess"], runs["earcut"])
            missing = not_finished(runs["polytess"], runs["earcut"])
            note = f", {missing:,} not run by polytess" if missing else ""
            rows.append([f"{name}: within {limit:g}× of earcut in total",
                         f"{ratio_text(r)} over {count:,} polygons ({seconds_text(a)} against "
                         f"{seconds_text(b)}){note}" if r is not None else "—",
                         verdict(r, limit, missing)])
    for family in SMALL_FAMILIES:
        ratios = small_ratios(cells, family)
        worst = max(ratios, key=lambda x: x[4]) if ratios else None
        rows.append([f"{FAMILY_TITLES[family]}s of 4 to {SMALL_UP_TO + 1} points: within {SMALL_TARGET:g}× "
                     "of earcut per call at each size",
                     f"worst {ratio_text(worst[4])} at {worst[1]:,} points ({seconds_text(worst[2])} against "
                     f"{seconds_text(worst[3])}); all: "
                     + ", ".join(f"{ratio_text(x[4])} at {x[1]}" for x in ratios) if worst else "—",
                     verdict(worst[4] if worst else None, SMALL_TARGET)])
    for name in MAP_GROWTH_SETS:
        e = map_exponent(datasets[name]["polytess"]) if "polytess" in datasets.get(name, {}) else None
        rows.append([f"{name}: growth exponent at most {GROWTH_TARGETS['map']:g}",
                     f"{e:.2f}" if e is not None else "—", verdict(e, GROWTH_TARGETS["map"], exponent=True)])
    for family in FAMILIES:
        e = exponent_of(cells, family, "polytess")
        rows.append([f"{FAMILY_TITLES[family]}: growth exponent at most {GROWTH_TARGETS[family]:g}",
                     f"{e:.2f}" if e is not None else "—", verdict(e, GROWTH_TARGETS[family], exponent=True)])
    for shape, title in HARD_TITLES.items():
        h = hard.get(shape, {}).get("polytess")
        rows.append([f"hard shape, {title}: under {HARD_TARGET:g} s", hard_text(h, hard_limit),
                     "not measured" if h is None or h["status"] == "not run" else
                     f"**missed**: over {hard_limit:g} s, {hard_limit / HARD_TARGET:.3g}× the limit or more"
                     if h["status"] == "over" else
                     "**failed**" if h["status"] == "failed" else verdict(h["seconds"], HARD_TARGET)])
    most, calls = most_allocations(datasets, cells)
    rows.append(["no heap allocation in a steady-state call",
                 f"at most {most:,.0f} allocations in one call, over {calls:,} calls counted"
                 if most is not None else "—",
                 "not measured" if most is None else "met" if most == 0 else "**missed**"])
    return "\n".join(["## Targets", "",
                      "polytess (the module choosing its pass, as hosts get it) against the targets it is held "
                      "to; earcut is timed as described below. A polygon's ratio is polytess's time over "
                      "earcut's; a total's, the sums over the polygons both finished.", "",
                      table(["target", "measured", "result"], rows)])


def size_class_section(datasets):
    """polytess and earcut per size class, with the time per triangle."""
    out = ["## Against earcut by polygon size", "",
           "Each library's time summed over the polygons of a size class both finished, and that time "
           "over the triangles the library made; earcut's `flatten`, outside its clock, is shown apart.", ""]
    rows = []
    for name in MAP_GROWTH_SETS:
        runs = datasets.get(name, {})
        auto, earcut = runs.get("polytess"), runs.get("earcut")
        if not auto or not earcut:
            continue
        for title, lo, hi in SIZE_CLASSES + [("all", 0, math.inf)]:
            both = finished(auto, in_class(lo, hi)) & finished(earcut)
            if not both:
                continue
            pick = lambda rows_: {i: rows_[i] for i in both}
            us_a, _, tri_a, sec_a = per_triangle(pick(auto))
            us_e, _, tri_e, sec_e = per_triangle(pick(earcut))
            flat = sum(earcut[i]["flatten"] or 0 for i in both)
            rows.append([name, title, f"{len(both):,}", f"{tri_a:,}", seconds_text(sec_a),
                         f"{us_a * 1e6:.3g}" if us_a else "—", seconds_text(sec_e),
                         f"{us_e * 1e6:.3g}" if us_e else "—", seconds_text(flat),
                         ratio_text(sec_a / sec_e if sec_e > 0 else None)])
    out.append(table(["data set", "size class", "polygons", "triangles (polytess)", "polytess", "µs / triangle",
                      "earcut", "µs / triangle", "earcut's flatten", "polytess ÷ earcut"], rows))
    return "\n".join(out)


def small_section(cells):
    out = ["## Small polygons", "",
           f"Time per call at the sizes up to {SMALL_UP_TO + 1} points, where fixed costs rule.", ""]
    rows = []
    for family in SMALL_FAMILIES:
        for n, vertices, a, b, r in small_ratios(cells, family):
            lit = cells.get((family, "polytess-literal", n), {})
            rows.append([FAMILY_TITLES[family], f"{vertices:,}", seconds_text(a),
                         seconds_text(lit["seconds"]) if lit.get("status") == "ok" else "—",
                         seconds_text(b), ratio_text(r)])
    out.append(table(["family", "points", "polytess", "polytess, literal pass", "earcut", "polytess ÷ earcut"],
                     rows))
    return "\n".join(out)


# ---------------------------------------------------------------- hard shapes

def read_hard(results, status, libraries):
    """shape -> library -> the best call: status ok, over (cut off by the
    time limit before a call ended), failed or not run."""
    hard = {}
    for shape in HARD_TITLES:
        for lib in libraries:
            path = results / f"hard.{shape}.{lib}.csv"
            code = status.get(f"hard/{shape}/{lib}")
            if not path.exists() and code is None:
                continue
            calls = [c for c in read_cells(path, lib).values()] if path.exists() else []
            ok = [c for c in calls if c["status"] == "ok"]
            if ok:
                best = min(ok, key=lambda c: c["seconds"])
                entry = dict(best, status="ok", calls=len(ok))
            elif any(c["status"] == "failed" for c in calls):
                entry = {"status": "failed"}
            elif code == 124:
                entry = {"status": "over"}
            else:
                entry = {"status": "failed" if code else "not run", "code": code}
            hard.setdefault(shape, {})[lib] = entry
    return hard


def hard_text(h, limit):
    if h is None or h["status"] == "not run":
        return "not run"
    if h["status"] == "over":
        return f"over {limit:g} s"
    if h["status"] == "failed":
        return "failed" + (f" ({status_text(h['code'])})" if h.get("code") else "")
    return seconds_text(h["seconds"]) + (" (best of 2)" if h["calls"] > 1 else "")


def hard_section(hard, libraries, limit):
    out = ["## Hard shapes", "",
           f"Shapes that once took far longer than their size suggests. Each library runs each shape in a "
           f"process of its own under a time limit of {limit:g} s: one call, then a second, warm, when the "
           f"first took under a second, the faster kept.", ""]
    rows = []
    for shape, title in HARD_TITLES.items():
        entries = hard.get(shape, {})
        vertices = next((e["vertices"] for e in entries.values() if e.get("vertices")), None)
        rows.append([title, f"{vertices:,}" if vertices else ""]
                    + [hard_text(entries.get(lib), limit) for lib in libraries])
    out.append(table(["shape", "vertices"] + [TITLES[l] for l in libraries], rows))
    return "\n".join(out)


# ---------------------------------------------------------------- profile

PROFILE_LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+(\S.*?)\s*$")
PROFILE_TOP = 15


def read_profile(path):
    """(instructions, share in %, function) from callgrind_annotate's output, heaviest first."""
    out = []
    if not path.exists():
        return out
    started = False
    for line in path.read_text(errors="replace").splitlines():
        if "file:function" in line:
            started = True
            continue
        m = PROFILE_LINE.match(line) if started else None
        if m:
            # "file:function [object]", the file "???" without debug information.
            function = re.sub(r"\s*\[[^\]]*\]$", "", m.group(3))
            function = re.sub(r"^(\?\?\?|[^ :]+):(?!:)", "", function)
            out.append((int(m.group(1).replace(",", "")), float(m.group(2)), function))
    return out


def profile_section(results, status):
    name = read_text(results / "profile_set") or "a map data set"
    out = ["## Where polytess's time goes", ""]
    self_cost = read_profile(results / "profile.self.txt")
    if not self_cost:
        code = status.get("profile")
        return "\n".join(out + ["Not profiled" + (f": the profile {status_text(code)}." if code else ".")])
    total = read_profile_total(results / "profile.self.txt")
    out += [f"polytess on {name}, every polygon once through the host layer, under valgrind's callgrind, "
            "counting only inside the calls (the module and the reading of its triangles back). "
            f"Shares are of the {total:,} instructions executed there (callgrind counts instructions, "
            "not time: memory stalls do not show). Self cost, the heaviest functions:", ""]
    out.append(table(["function", "instructions", "share"],
                     [[f"`{f}`", f"{n:,}", f"{p:.1f}%"] for n, p, f in self_cost[:PROFILE_TOP]]))
    # The callers outside the calls (main and up) have no self cost inside
    # them; only functions that do are listed.
    inside = {f for _, _, f in self_cost}
    inclusive = [x for x in read_profile(results / "profile.inclusive.txt") if x[2] in inside]
    if inclusive:
        out += ["", "Inclusive cost (a function with all it calls), the heaviest:", "",
                table(["function", "instructions", "share"],
                      [[f"`{f}`", f"{n:,}", f"{p:.1f}%"] for n, p, f in inclusive[:PROFILE_TOP]])]
    return "\n".join(out)


def read_profile_total(path):
    m = re.search(r"^\s*([\d,]+).*PROGRAM TOTALS", path.read_text(errors="replace"), re.M)
    return int(m.group(1).replace(",", "")) if m else 0


# ---------------------------------------------------------------- kept sections

def kept_sections(doc):
    """The sections of the existing document whose heading starts with
    KEPT_HEADING, verbatim, each up to the next heading of its level or higher."""
    if not doc.exists():
        return []
    lines = doc.read_text().split("\n")
    kept, current, fence = [], None, False
    for line in lines:
        if line.startswith("```"):
            fence = not fence
        heading = not fence and re.match(r"^(#{1,2}) ", line)
        if heading:
            if current is not None:
                kept.append(current)
            current = [line] if line.startswith(KEPT_HEADING) else None
        elif current is not None:
            current.append(line)
    if current is not None:
        kept.append(current)
    return ["\n".join(section).rstrip("\n") for section in kept]


# ---------------------------------------------------------------- differential check

DIFFERENTIAL_LINE = re.compile(r"^(?P<file>.*): (?P<compared>\d+) polygons agree \(literal (?P<literal>[0-9.]+) s, "
                               r"indexed (?P<indexed>[0-9.]+) s on them\); (?P<only>\d+) larger ran indexed only")


def read_differential(results, status):
    """One entry per data set differential_files ran on."""
    checks = {}
    for path in sorted(results.glob("differential.*.txt")):
        name = path.name[len("differential."):-len(".txt")]
        text = path.read_text(errors="replace")
        code = status.get(f"differential/{name}")
        if code is None:
            status_path = results / f"differential.{name}.status"
            code = int(read_text(status_path)) if read_text(status_path) else -1
        check = {"code": code, "text": text, "summary": None, "difference": None}
        for line in text.splitlines():
            m = DIFFERENTIAL_LINE.match(line)
            if m:
                check["summary"] = m
            if line.startswith("DIFFERENCE at ") and check["difference"] is None:
                check["difference"] = line[len("DIFFERENCE at "):]
        checks[name] = check
    return checks


def differential_failed(checks):
    return [name for name, c in checks.items() if c["code"] != 0 or c["summary"] is None]


def differential_result(c):
    if c["difference"] is not None:
        return f"**DIFFERENCE** at {c['difference']}"
    if c["code"] == 0 and c["summary"] is not None:
        return "all agree"
    if c["code"] == 2:
        return "**not run**: the file could not be read"
    if c["code"] in (124,) or c["code"] > 128:
        return f"**did not finish**: {status_text(c['code'])}"
    return f"**failed**: {status_text(c['code'])}"


def differential_section(checks, up_to, datasets):
    out = ["## Differential check on the map data", ""]
    if not checks:
        return "\n".join(out + ["Not run."])
    up_to = f"{int(up_to):,}" if up_to.isdigit() else up_to
    out += [f"`differential_files` (in `tests/differential/`) ran every polygon of these data sets through "
            f"both passes and compared what each gave back: the result code, every triangle record with "
            f"its flags, in order, and the size of every pool allocation. Polygons of more than {up_to} vertices ran the indexed pass alone, where the literal one would "
            "take too long; one process a data set, after the timed runs.", ""]
    failed = differential_failed(checks)
    if failed:
        out += [f"**The check failed on {', '.join(failed)}: see below.**", ""]
    rows = []
    total_compared = total_only = 0
    for name, c in checks.items():
        polygons = len(max(datasets[name].values(), key=len)) if datasets.get(name) else None
        m = c["summary"]
        if m:
            total_compared += int(m["compared"])
            total_only += int(m["only"])
        rows.append([name, f"{polygons:,}" if polygons is not None else "",
                     f"{int(m['compared']):,}" if m else "", f"{int(m['only']):,}" if m else "",
                     seconds_text(float(m["literal"])) if m else "", seconds_text(float(m["indexed"])) if m else "",
                     differential_result(c)])
    out.append(table(["data set", "polygons", f"compared (≤ {up_to} vertices)", "larger: indexed pass only",
                      "literal pass time", "indexed pass time on the compared", "result"], rows))
    if not failed:
        out += ["", f"All {total_compared:,} polygons compared gave the same result on both passes; "
                f"{total_only:,} larger ones ran the indexed pass only, unchecked."]
    for name in failed:
        # From the difference on, or else the end; long lines (the polygon) cut short.
        lines = checks[name]["text"].splitlines()
        start = next((k for k, line in enumerate(lines) if line.startswith("DIFFERENCE at ")), None)
        lines = lines[start:start + 30] if start is not None else lines[-30:]
        lines = [line if len(line) <= 400 else line[:400] + " …" for line in lines]
        out += ["", f"Output on {name}:", "", "```", *(lines or ["(none)"]), "```"]
    return "\n".join(out)


# ---------------------------------------------------------------- plot

def plot(cells, libraries, path):
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        panels = []
        for family in FAMILIES:
            series = []
            for lib in libraries:
                points = sorted((c["vertices"], c["seconds"]) for (f, l, _), c in cells.items()
                                if f == family and l == lib and c["status"] == "ok")
                if not points:
                    continue
                data = tmp / f"{family}.{lib}.dat"
                data.write_text("".join(f"{n} {t}\n" for n, t in points))
                series.append(f"'{data}' using 1:2 with linespoints pt 7 ps 0.5 {LINE_STYLES.get(lib, '')} "
                              f"title '{TITLES[lib]}'")
            if series:
                panels.append(f"set title '{FAMILY_TITLES[family]}'\nplot " + ", \\\n  ".join(series))
        script = "\n".join([
            "set terminal svg size 1200,760 dynamic enhanced font 'sans,11' background rgb 'white'",
            f"set output '{path}'",
            "set logscale xy",
            "set format x '%.0s%c'",
            "set format y '%.0s%cs'",
            "set xlabel 'vertices'",
            "set ylabel 'time per call'",
            "set key bottom right font ',9'",
            "set grid",
            "set multiplot layout 2,3 title 'Time per call against n, log–log'",
            *panels,
            "unset multiplot",
        ])
        (tmp / "plot.gp").write_text(script)
        subprocess.run(["gnuplot", str(tmp / "plot.gp")], check=True)


# ---------------------------------------------------------------- document

def timing_constants():
    """The batch length, batch count and long-call threshold of bench/timing.h."""
    text = (BENCH / "timing.h").read_text()
    return {name: float(re.search(rf"{name} = ([0-9.e-]+);", text).group(1))
            for name in ["kWarmUpSeconds", "kBatchSeconds", "kBatches", "kSlowCalls", "kLongCall", "kSingleCall"]}


def read_names(data, name):
    """The polygons' names of a data set, a line each, or None."""
    path = data / f"{name}.names"
    return path.read_text().split("\n") if path.exists() else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--results", required=True, type=Path)
    parser.add_argument("--budget", required=True, type=float)
    parser.add_argument("--target-budget", required=True, type=float)
    parser.add_argument("--cap", required=True, type=float)
    parser.add_argument("--hard-limit", required=True, type=float)
    parser.add_argument("--doc", required=True, type=Path)
    parser.add_argument("--plot", required=True, type=Path)
    parser.add_argument("--data", type=Path, default=BENCH / "data")
    args = parser.parse_args()
    results = args.results
    status = read_status(results)
    kept = kept_sections(args.doc)

    cells = {}
    for path in sorted(results.glob("synthetic.*.csv")):
        cells.update(read_cells(path, path.name[len("synthetic."):-len(".csv")]))
    datasets = {}
    for path in sorted(results.glob("*.csv")):
        parts = path.name.split(".")
        if len(parts) == 3 and parts[0] != "synthetic" and parts[1] in LIBRARIES:
            datasets.setdefault(parts[0], {})[parts[1]] = read_dataset(path)
    hard = read_hard(results, status, LIBRARIES)
    libraries = [l for l in LIBRARIES if any(k[1] == l for k in cells)
                 or any(l in runs for runs in datasets.values())
                 or any(l in entries for entries in hard.values())]
    names = {name: read_names(args.data, name) for name in datasets}

    m = machine(results)
    v = versions()
    timing = timing_constants()
    checks = read_differential(results, status)
    up_to = read_text(results / "differential_up_to") or "?"
    failed = differential_failed(checks)
    doc = [
        "# Benchmarks",
        "",
        "polytess against the libraries people pick instead to cut polygons with holes into triangles: "
        "the GLU sweep tesselator, CGAL's and GEOS's constrained Delaunay triangulations, and earcut in "
        "JavaScript. Every figure below was written by `scripts/bench` (`bench/report.py`) from one run; "
        "absolute times vary between machines, the ratios against each peer are what matters.",
        "",
    ]
    if failed:
        doc += [f"**The differential check of the two passes failed on {', '.join(failed)}**: see "
                "[Differential check on the map data](#differential-check-on-the-map-data).", ""]
    doc += [
        table(["", ""], [
            ["run began", m["date"]],
            ["commit", m["commit"]],
            ["machine", m["cpu"]],
            ["memory", m["memory"]],
            ["timed runs", m["cores"]],
            ["load average (1, 5, 15 min) over the timed runs", m["load"]],
            ["wall time", m["wall"]],
            ["system", m["os"]],
            ["compiler", m["compiler"]],
            ["polytess passes", "three runs: the module's automatic choice (POLYTESS_PASS unset), "
                                "POLYTESS_PASS=literal and POLYTESS_PASS=indexed"],
            ["peers", "; ".join(f"{TITLES[l]}: {v[l]}" for l in libraries if not is_polytess(l))],
            ["limits", f"{args.target_budget:g} s per map data set for polytess (its own choice) and earcut, "
                       f"{args.budget:g} s for the peers and the forced passes; {args.cap:g} s for one synthetic "
                       f"call; {args.hard_limit:g} s per library and hard shape"],
        ]),
        "",
        "## How it is measured",
        "",
        "Every library is timed the same way, the way a library's own benchmark times it "
        "(`bench/timing.h`, and `bench/earcut_bench.mjs` for earcut):",
        "",
        "1. The polygon is turned into the library's own input before the clock starts: for earcut "
        "`flatten` (timed apart, shown as \"earcut's flatten\"), for GLU the vertices in three "
        "dimensions, for CGAL its points, for GEOS the polygon geometry; polytess takes the point array "
        "and the contour counts as they are.",
        f"2. Warm-up calls for {timing['kWarmUpSeconds'] * 1e3:g} ms (one call at least), then one call "
        f"counted for heap use, then {timing['kBatches']:g} batches of "
        f"calls, each batch at least {timing['kBatchSeconds'] * 1e3:g} ms long (as many calls as that takes, from the "
        "counted call's time); the result is the median batch's time per call. When one call fills a "
        f"batch, {timing['kSlowCalls']:g} calls are timed, the counted one among them, and their median "
        "kept. A call of "
        f"{timing['kLongCall']:g} s or more is not batched: the faster of the warm-up and the counted call is "
        f"kept; one of {timing['kSingleCall']:g} s or more is made once, its heap counted on that first call "
        "and its allocations not.",
        "3. The clock is `steady_clock` in C++ and `process.hrtime` in node, read around each batch. "
        "node first runs earcut for half a second over the polygons of the input, so that it is "
        "optimised before any polygon is timed.",
        "",
        "- polytess is reached as a host reaches it: `polytess.so` opened with `dlopen`, one tesselator made "
        "through `K5DLLFunc` and reused for every call of a run, through the host layer (`host/loader.h`), "
        "the triangle records read back into a buffer kept between calls. It runs three times: as the "
        "module chooses its pass (\"polytess\", what a host gets), and with `POLYTESS_PASS=literal` and "
        "`POLYTESS_PASS=indexed` in the environment, which the module reads as it makes a tesselator, "
        "forcing one pass (\"polytess, literal pass\", \"polytess, indexed pass\"). Each peer's time "
        "includes reading its triangles back: GLU with the odd winding rule and an edge-flag callback (plain "
        "triangles); CGAL's constrained Delaunay triangulation with every contour a closed constraint and "
        "the faces of odd nesting level kept; GEOS's `GEOSConstrainedDelaunayTriangulation` (the installed "
        "GEOS offers no other polygon triangulation in its C API); `earcut` in node.",
        "- polytess takes every record it makes (each listed vertex and edge, each triangle) from the host's pool, one `Alloc` a record: the 8-gon makes 27, a world-50m polygon under 150 vertices about 70. The pool timed here is the host layer's own (`host/pool.cpp`: 16-byte blocks bumped off 64 KiB chunks that a `Reset` keeps), about 16 instructions an `Alloc`, 3 % of the 8-gon's call. A host's own pool sets that part of the cost: an `Alloc` of 75 instructions, as the host layer's took before its blocks were bumped off a cursor, made it 12 %.",
        "- The runs are independent processes (one library on one data set, on the synthetic sweep, or on "
        "one hard shape), taken from a queue, the longest first, by workers each pinned with `taskset` "
        "to a core of its own. The runs the targets compare, polytess as hosts get it and earcut, go "
        "first, two at a time with nothing else of the benchmark's beside them, since runs side by side "
        "share the processor's cache; the peers and the forced passes follow, more at a time. The load "
        "of the rest of the machine is in the table above. The profile and the differential check run "
        "after them.",
        "- Map data sets: polygons run smallest first; one whose calls, predicted from the calls so far "
        "by a fitted power law, would overrun the budget is skipped and reported. Total time is the sum "
        "over the polygons a library finished; \"polytess ÷ this\" is polytess's total over the peer's on "
        "the polygons both finished.",
        "- Synthetic families: a size whose one call is predicted from the smaller sizes to take longer "
        "than the cap is not run and shows as \"over cap\" with the prediction. The growth exponent is the "
        "least-squares slope of log time against log vertices over the sizes (or, on a map data set, the "
        f"polygons) from {FIT_FROM} vertices up.",
        f"- Area deviation: |covered − area| / area, where covered is the sum of the triangles' absolute "
        f"areas and area the outer contour's less the holes'. For a data set it is Σ|covered − area| / "
        f"Σarea over the polygons of nonzero area; \"polygons > {DEVIATION_LIMIT:g}\" counts those whose own "
        "deviation is larger. A shape of no area shows the covered area itself.",
        "- Memory: for the C++ libraries, the most heap bytes in use above the start of the counted call "
        "(the second, so a steady-state one), and the allocations it made, counted by replacing `malloc` "
        "and its family (`operator new` draws on it), sizes as `malloc_usable_size` gives them; for a data "
        "set the largest over its polygons. For polytess, also the bytes its pool handed out in the call. "
        "For earcut, V8's `heapUsed` growth over the counted call after a minor collection: indicative "
        "only, and \"—\" where a collection during the call left no growth to see.",
        "- The map data are the TopoJSON countries and land of `world-atlas` at 110m, 50m and 10m and the "
        "counties of `us-atlas` (`counties-albers-10m`, already planar), converted by `bench/make_data.mjs` "
        "into ring-array files, one polygon a line, every part of a multipolygon a polygon of its own; "
        "longitude and latitude are taken as plane coordinates. Not every polygon is simple in that "
        "plane: those that cross the antimeridian come out as rings jumping between −180 and 180 that "
        "cross themselves, and a few rings touch or cross themselves elsewhere. GEOS refuses such "
        "polygons (counted as failed); the other libraries cut them as given, and their deviation is "
        "measured against a shoelace area that no longer means much for them. Polygons are numbered from "
        "0 in file order, as the CSVs' index column.",
        "",
        targets_section(datasets, cells, hard, args.hard_limit, names), "",
        size_class_section(datasets), "",
        small_section(cells), "",
        hard_section(hard, libraries, args.hard_limit), "",
        profile_section(results, status), "",
    ]

    doc += ["## Summary", ""]
    peers = [l for l in libraries if not is_polytess(l)]
    rows = []
    all_summaries = {}
    sections = []
    for name in sorted(datasets):
        text, summaries = dataset_section(name, datasets[name], status, args.budget, args.target_budget)
        sections.append(text)
        all_summaries[name] = summaries
        row = [name]
        for lib in peers:
            r, count = (common_ratio(datasets[name]["polytess"], datasets[name][lib])
                        if lib in datasets[name] and "polytess" in datasets[name] else (None, 0))
            row.append(f"{ratio_text(r)} ({count:,})" if r is not None else "—")
        rows.append(row)
    if rows:
        doc += ["polytess's time (the module choosing its pass, as hosts get it) over each peer's on the "
                "polygons of each map data set that both finished (how many in brackets); above 1 means "
                "polytess took longer.", "",
                table(["data set"] + [TITLES[l] for l in peers], rows), ""]
    rows = []
    for family in FAMILIES:
        row = [FAMILY_TITLES[family]]
        for lib in peers:
            r, n = largest_common_ratio(cells, family, lib)
            row.append(f"{ratio_text(r)} (at {n:,})" if r is not None else "—")
        rows.append(row)
    doc += ["polytess's time per call (the automatic choice) over each peer's on the synthetic families, "
            "at the largest size both ran (vertices in brackets).", "", table(["family"] + [TITLES[l] for l in peers], rows), ""]
    exp_rows = []
    for family in FAMILIES:
        row = [FAMILY_TITLES[family]]
        for lib in libraries:
            e = fit_exponent([(c["vertices"], c["seconds"]) for (f, l, _), c in cells.items()
                              if f == family and l == lib and c["status"] == "ok"])
            row.append(f"{e:.2f}" if e is not None else "—")
        exp_rows.append(row)
    doc += ["Fitted growth exponent of the time per call in n:", "",
            table(["family"] + [TITLES[l] for l in libraries], exp_rows), ""]

    passes = passes_section(datasets, cells, names)
    doc += [passes, ""]
    doc += [differential_section(checks, up_to, datasets), ""]

    doc += ["## Map data sets", ""]
    for text in sections:
        doc += [text, ""]

    doc += ["## Synthetic families", "", f"![time per call against n]({args.plot.name})", "",
            "Time per call at each size; n is the nominal size, vertices the polygon's count.", ""]
    for family in FAMILIES:
        if any(k[0] == family for k in cells):
            doc += [family_section(family, cells, libraries, args.cap), ""]
    for lib in libraries:
        code = status.get(f"synthetic/{lib}", 0)
        if code != 0:
            doc += [f"- The synthetic run of {TITLES[lib]} {status_text(code)}; the cells it finished are shown.", ""]

    doc += ["## Baseline: polytess alone", "",
            "Time per call, triangles and pool bytes per call of polytess (the automatic choice) on the "
            "synthetic families: "
            "the figures later speed work is measured against.", "", baseline_section(cells), ""]

    for section in kept:
        doc += [section, ""]
    args.doc.write_text("\n".join(doc))
    plot(cells, libraries, args.plot.resolve())


if __name__ == "__main__":
    main()
