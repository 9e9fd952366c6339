#!/usr/bin/env python3
"""Writes docs/benchmarks.md and its plot from the results of scripts/bench.

Reads, in the results folder: status.csv (how each run ended), one
<data set>.<library>.csv per map data set and library (a row a polygon),
synthetic.<library>.json (Google Benchmark) and synthetic.earcut.csv.
Every figure in the output comes from those files or from the machine.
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

LIBRARIES = ["polytess", "glu", "cgal", "geos", "earcut"]
TITLES = {
    "polytess": "polytess",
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
BENCH = Path(__file__).resolve().parent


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
                "pool": float(row["pool_bytes"]),
                "left": float(row["budget_left"]),
            }
    return rows


def load_json_tolerantly(path):
    """Google Benchmark's JSON, closed by hand when its run was cut off."""
    text = path.read_text()
    for ending in ["", "\n  ]\n}", "}\n  ]\n}"]:
        try:
            return json.loads(text + ending)
        except json.JSONDecodeError:
            continue
    return {"benchmarks": []}


def read_synthetic_cpp(path):
    cells = {}
    data = load_json_tolerantly(path)
    for b in data.get("benchmarks", []):
        family, library, n = b["name"].split("/")[:3]
        cell = {"n": int(n), "message": b.get("error_message", "")}
        if b.get("error_occurred"):
            cell["status"] = "skipped" if cell["message"].startswith("skipped") else "failed"
        else:
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[b["time_unit"]]
            cell.update(status="ok", seconds=b["real_time"] * scale, vertices=int(b["vertices"]),
                        triangles=int(b["triangles"]), deviation=b["deviation"],
                        heap=b["heap_bytes"], pool=b["pool_bytes"])
        cells[(family, library, int(n))] = cell
    return cells, data.get("context", {})


def read_synthetic_earcut(path):
    cells = {}
    with path.open() as f:
        for row in csv.DictReader(f):
            n = int(row["n"])
            cell = {"n": n, "status": row["status"], "message": row["message"]}
            if row["status"] == "ok":
                cell.update(seconds=float(row["seconds"]), vertices=int(row["vertices"]),
                            triangles=int(row["triangles"]), deviation=float(row["deviation"]),
                            heap=float(row["heap_bytes"]), pool=0.0)
            cells[(row["family"], "earcut", n)] = cell
    return cells


def predicted_seconds(message):
    m = re.search(r"take ([0-9.e+]+) s", message)
    return float(m.group(1)) if m else None


# ---------------------------------------------------------------- machine

def read_text(path):
    return path.read_text().strip() if path.exists() else ""


def machine(results, context):
    cpu = ""
    if Path("/proc/cpuinfo").exists():
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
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
        m = re.search(r"^CMAKE_CXX_FLAGS_RELEASE:\w+=(.*)$", text, re.M)
        if m:
            compiler += f", Release ({m.group(1).strip()})"
    commit = read_text(results / "commit") or "unknown"
    changed = changed_module_files(results)
    return {
        "date": read_text(results / "started")
                or datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "commit": commit + (" with uncommitted changes to " + ", ".join(f"`{p}`" for p in changed)
                            if changed else ""),
        "load": " ".join(f"{x:.2g}" for x in context.get("load_avg", [])),
        "cpu": f"{cpu}, {context.get('num_cpus', os.cpu_count())} logical CPUs"
               + (f" at {context['mhz_per_cpu']} MHz" if context.get("mhz_per_cpu") else ""),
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
    return [n for n in names if n.endswith((".cpp", ".h", ".txt", ".map"))]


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


def dataset_section(name, runs, status, budget):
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
            bytes_text(s["pool"]) if lib == "polytess" else "—", ratio_text(ratio),
        ])
        skipped = skipped_text(TITLES[lib], s, budget)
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
            elif lib == "polytess":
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
                series.append(f"'{data}' using 1:2 with linespoints pt 7 ps 0.5 title '{TITLES[lib]}'")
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

def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--results", required=True, type=Path)
    parser.add_argument("--budget", required=True, type=float)
    parser.add_argument("--cap", required=True, type=float)
    parser.add_argument("--doc", required=True, type=Path)
    parser.add_argument("--plot", required=True, type=Path)
    args = parser.parse_args()
    results = args.results
    status = read_status(results)

    cells, context = {}, {}
    for path in sorted(results.glob("synthetic.*.json")):
        found, context = read_synthetic_cpp(path)
        cells.update(found)
    if (results / "synthetic.earcut.csv").exists():
        cells.update(read_synthetic_earcut(results / "synthetic.earcut.csv"))
    datasets = {}
    for path in sorted(results.glob("*.csv")):
        parts = path.name.split(".")
        if len(parts) == 3 and parts[0] != "synthetic" and parts[1] in LIBRARIES:
            datasets.setdefault(parts[0], {})[parts[1]] = read_dataset(path)
    libraries = [l for l in LIBRARIES if any(k[1] == l for k in cells)
                 or any(l in runs for runs in datasets.values())]

    m = machine(results, context)
    v = versions()
    pass_setting = os.environ.get("POLYTESS_PASS")
    doc = [
        "# Benchmarks",
        "",
        "polytess against the libraries people pick instead to cut polygons with holes into triangles: "
        "the GLU sweep tesselator, CGAL's and GEOS's constrained Delaunay triangulations, and earcut in "
        "JavaScript. Every figure below was written by `scripts/bench` (`bench/report.py`) from one run; "
        "absolute times vary between machines, the ratios against each peer are what matters.",
        "",
        table(["", ""], [
            ["run began", m["date"]],
            ["commit", m["commit"]],
            ["machine", m["cpu"]],
            ["memory", m["memory"]],
            ["load average (1, 5, 15 min) as the polytess sweep began", m["load"] or "unknown"],
            ["system", m["os"]],
            ["compiler", m["compiler"] + ", -ffp-contract=off"],
            ["polytess pass", f"POLYTESS_PASS={pass_setting}" if pass_setting else "the module's default (POLYTESS_PASS unset)"],
            ["peers", "; ".join(f"{TITLES[l]}: {v[l]}" for l in libraries if l != "polytess")],
            ["harness", v["benchmark"] + " (it calls itself a debug build; the times are taken with "
                        "`steady_clock` around each call and handed to it as manual time)"],
            ["budget", f"{args.budget:g} s per library and map data set; {args.cap:g} s for one synthetic call"],
        ]),
        "",
        "## How it is measured",
        "",
        "- polytess is reached as a host reaches it: `polytess.so` opened with `dlopen`, one tesselator made "
        "through `K5DLLFunc` and reused, through the host layer (`host/loader.h`), which also copies the "
        "triangle list out. Every peer's time includes building its input from the same point array and "
        "reading its triangles back: GLU with the odd winding rule and an edge-flag callback (plain "
        "triangles); CGAL's constrained Delaunay triangulation with every contour a closed constraint and "
        "the faces of odd nesting level kept; GEOS's `GEOSConstrainedDelaunayTriangulation` (the installed "
        "GEOS offers no other polygon triangulation in its C API); earcut's `flatten` and `earcut` in node.",
        "- Map data sets: each polygon is run once with heap counting on, then, to see past the other "
        "work of a shared machine, a call shorter than 50 ms three times more and one shorter than 1 s "
        "once more, the fastest kept. Polygons run smallest first; one whose time, predicted "
        "from the calls so far by a fitted power law, would overrun the budget is skipped and reported. "
        "Total time is the sum over the polygons a library finished; \"polytess ÷ this\" is polytess's "
        "total over the peer's on the polygons both finished.",
        "- Synthetic families: Google Benchmark (manual time, at least 0.2 s a cell); earcut by the node "
        "script on the same polygons, after one warm-up call, for at least 0.2 s. A size whose one call is "
        "predicted from the smaller sizes to take longer than the cap is not run and shows as \"over cap\" "
        "with the prediction. The growth exponent is the least-squares slope of log time against log "
        f"vertices over the sizes run from {FIT_FROM} vertices up.",
        f"- Area deviation: |covered − area| / area, where covered is the sum of the triangles' absolute "
        f"areas and area the outer contour's less the holes'. For a data set it is Σ|covered − area| / "
        f"Σarea over the polygons of nonzero area; \"polygons > {DEVIATION_LIMIT:g}\" counts those whose own "
        "deviation is larger.",
        "- Memory: for the C++ libraries, the most heap bytes in use above the start of one call, counted "
        "by replacing `malloc` and its family (`operator new` draws on it), sizes as `malloc_usable_size` "
        "gives them; for a data set the largest over its polygons. For polytess, also the bytes its "
        "pool handed out in the call (the host's pool grows by whole chunks, which the heap figure sees). "
        "For earcut, V8's `heapUsed` growth over one call after a minor collection: indicative only, "
        "and \"—\" where a collection during the call left no growth to see.",
        "- The map data are the TopoJSON countries and land of `world-atlas` at 110m, 50m and 10m and the "
        "counties of `us-atlas` (`counties-albers-10m`, already planar), converted by `bench/make_data.mjs` "
        "into ring-array files, one polygon a line, every part of a multipolygon a polygon of its own; "
        "longitude and latitude are taken as plane coordinates. Not every polygon is simple in that "
        "plane: those that cross the antimeridian come out as rings jumping between −180 and 180 that "
        "cross themselves, and a few rings touch or cross themselves elsewhere. GEOS refuses such "
        "polygons (counted as failed); the other libraries cut them as given, and their deviation is "
        "measured against a shoelace area that no longer means much for them.",
        "",
    ]

    doc += ["## Summary", ""]
    peers = [l for l in libraries if l != "polytess"]
    rows = []
    all_summaries = {}
    sections = []
    for name in sorted(datasets):
        text, summaries = dataset_section(name, datasets[name], status, args.budget)
        sections.append(text)
        all_summaries[name] = summaries
        row = [name]
        for lib in peers:
            r, count = (common_ratio(datasets[name]["polytess"], datasets[name][lib])
                        if lib in datasets[name] and "polytess" in datasets[name] else (None, 0))
            row.append(f"{ratio_text(r)} ({count:,})" if r is not None else "—")
        rows.append(row)
    if rows:
        doc += ["polytess's time over each peer's on the polygons of each map data set that both "
                "finished (how many in brackets); above 1 means polytess took longer.", "",
                table(["data set"] + [TITLES[l] for l in peers], rows), ""]
    rows = []
    for family in FAMILIES:
        row = [FAMILY_TITLES[family]]
        for lib in peers:
            r, n = largest_common_ratio(cells, family, lib)
            row.append(f"{ratio_text(r)} (at {n:,})" if r is not None else "—")
        rows.append(row)
    doc += ["polytess's time per call over each peer's on the synthetic families, at the largest size "
            "both ran (vertices in brackets).", "", table(["family"] + [TITLES[l] for l in peers], rows), ""]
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
            "Time per call, triangles and pool bytes per call of polytess on the synthetic families: "
            "the figures later speed work is measured against.", "", baseline_section(cells), ""]

    args.doc.write_text("\n".join(doc))
    plot(cells, libraries, args.plot.resolve())


if __name__ == "__main__":
    main()
