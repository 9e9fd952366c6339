// earcut, timed on the same ring-array files as the C++ libraries, in the
// same way: each call flattens the rings (as a caller holding GeoJSON-style
// rings must) and cuts them. Heap is V8's heapUsed growth over one call
// after a full collection (run node with --expose-gc).
//
//   node --expose-gc earcut_bench.mjs datasets --out CSV [--budget S] DATA
//   node --expose-gc earcut_bench.mjs synthetic --out CSV [--cap S] DIR
import { appendFileSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import earcut, { flatten } from "earcut";

// How often a call is repeated, the fastest repeat kept, as bench_datasets does.
const repeatsAfter = (seconds) => (seconds < 0.05 ? 3 : seconds < 1 ? 1 : 0);
// A synthetic cell runs for at least this long, as its C++ counterparts do.
const MIN_TIME = 0.2;

// Predicts a call's time at size n from the calls so far, as bench/growth.h does.
class Growth {
  constructor() {
    Object.assign(this, { refN: 0, refSeconds: 0, count: 0, sx: 0, sy: 0, sxx: 0, sxy: 0 });
  }
  add(n, seconds) {
    if (n >= this.refN) {
      this.refSeconds = n > this.refN ? seconds : Math.max(this.refSeconds, seconds);
      this.refN = n;
    }
    if (seconds <= 0) return;
    const [x, y] = [Math.log(n), Math.log(seconds)];
    this.count += 1;
    this.sx += x;
    this.sy += y;
    this.sxx += x * x;
    this.sxy += x * y;
  }
  exponent() {
    const spread = this.sxx - (this.sx * this.sx) / this.count;
    if (this.count < 2 || spread < 0.1) return 2;
    return Math.min(4, Math.max(1, (this.sxy - (this.sx * this.sy) / this.count) / spread));
  }
  predict(n) {
    if (this.refN <= 0) return 0;
    return this.refSeconds * Math.pow(Math.max(1, n / this.refN), this.exponent());
  }
}

const readPolygons = (file) =>
  readFileSync(file, "utf8")
    .split("\n")
    .filter((line) => line.trim() !== "")
    .map((line) => JSON.parse(line));

const vertexCount = (rings) => rings.reduce((sum, ring) => sum + ring.length, 0);

function ringArea(ring) {
  let sum = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    sum += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]);
  }
  return Math.abs(sum) / 2;
}

const polygonArea = (rings) => rings.reduce((sum, ring, r) => sum + (r === 0 ? 1 : -1) * ringArea(ring), 0);

function coveredArea(vertices, triangles) {
  let sum = 0;
  for (let t = 0; t < triangles.length; t += 3) {
    const [a, b, c] = [2 * triangles[t], 2 * triangles[t + 1], 2 * triangles[t + 2]];
    const cross =
      (vertices[b] - vertices[a]) * (vertices[c + 1] - vertices[a + 1]) -
      (vertices[c] - vertices[a]) * (vertices[b + 1] - vertices[a + 1]);
    sum += Math.abs(cross) / 2;
  }
  return sum;
}

function tesselate(rings) {
  const data = flatten(rings);
  return { data, triangles: earcut(data.vertices, data.holes, data.dimensions) };
}

function secondsOf(rings) {
  const start = process.hrtime.bigint();
  const result = tesselate(rings);
  return [Number(process.hrtime.bigint() - start) / 1e9, result];
}

// The first call is measured for heap and timed; the repeats only timed.
// `spent` is the time of all the calls, which the budget counts: the
// collection before the first is not earcut's.
function measure(rings) {
  globalThis.gc({ type: "minor" });
  const before = process.memoryUsage().heapUsed;
  let [seconds, result] = secondsOf(rings);
  const heapBytes = Math.max(0, process.memoryUsage().heapUsed - before);
  let spent = seconds;
  const repeats = repeatsAfter(seconds);
  for (let i = 0; i < repeats; i++) {
    const [again] = secondsOf(rings);
    spent += again;
    seconds = Math.min(seconds, again);
  }
  const triangles = result.triangles.length / 3;
  const covered = coveredArea(result.data.vertices, result.triangles);
  return { status: "ok", seconds, spent, triangles, covered, heapBytes };
}

function measureGuarded(rings) {
  const start = process.hrtime.bigint();
  try {
    return measure(rings);
  } catch {
    const spent = Number(process.hrtime.bigint() - start) / 1e9;
    return { status: "failed", seconds: 0, spent, triangles: 0, covered: 0, heapBytes: 0 };
  }
}

function runDatasets(file, out, budget) {
  const polygons = readPolygons(file);
  const order = polygons.map((_, i) => i).sort((a, b) => vertexCount(polygons[a]) - vertexCount(polygons[b]));
  // A row a polygon as it is done, so that a run cut off keeps what it did.
  writeFileSync(out, "index,vertices,rings,status,seconds,triangles,covered,area,heap_bytes,pool_bytes,budget_left\n");
  const growth = new Growth();
  let spent = 0;
  let skipped = 0;
  for (const index of order) {
    const rings = polygons[index];
    const n = vertexCount(rings);
    const predicted = growth.predict(n);
    const left = budget - spent;
    let row;
    if (predicted > left) {
      row = { status: "skipped", seconds: predicted, triangles: 0, covered: 0, heapBytes: 0 };
      skipped += 1;
    } else {
      row = measureGuarded(rings);
      spent += row.spent;
      if (row.status === "ok") growth.add(n, row.seconds);
    }
    const fields = [index, n, rings.length, row.status, row.seconds, row.triangles, row.covered];
    appendFileSync(out, [...fields, polygonArea(rings), row.heapBytes, 0, left].join(",") + "\n");
  }
  console.log(`earcut on ${file}: ${polygons.length} polygons, ${skipped} skipped, ${spent.toFixed(3)} s`);
}

// Mean time a call over at least MIN_TIME, after one warm-up call.
function meanSeconds(rings) {
  tesselate(rings);
  let [calls, total] = [0, 0];
  while (total < MIN_TIME) {
    total += secondsOf(rings)[0];
    calls += 1;
  }
  return total / calls;
}

// The file names say family and size: <family>-<n>.jsonl.
function synthetics(dir) {
  return readdirSync(dir)
    .map((name) => name.match(/^(.+)-(\d+)\.jsonl$/))
    .filter((m) => m !== null)
    .map((m) => ({ family: m[1], n: Number(m[2]), file: join(dir, m[0]) }))
    .sort((a, b) => a.family.localeCompare(b.family) || a.n - b.n);
}

function runSynthetic(dir, out, cap) {
  const rows = ["family,n,vertices,status,seconds,triangles,deviation,heap_bytes,message"];
  const growth = new Map();
  for (const { family, n, file } of synthetics(dir)) {
    const rings = readPolygons(file)[0];
    const vertices = vertexCount(rings);
    if (!growth.has(family)) growth.set(family, new Growth());
    const predicted = growth.get(family).predict(vertices);
    if (predicted > cap) {
      const message = `skipped: one call predicted to take ${predicted.toPrecision(3)} s, over the cap of ${cap} s`;
      rows.push([family, n, vertices, "skipped", predicted, 0, 0, 0, message].join(","));
      continue;
    }
    const first = measureGuarded(rings);
    if (first.status !== "ok") {
      rows.push([family, n, vertices, "failed", 0, 0, 0, 0, "failed: earcut threw"].join(","));
      continue;
    }
    // A call that alone fills MIN_TIME is timed once, as Google Benchmark does.
    const seconds = first.seconds >= MIN_TIME ? first.seconds : meanSeconds(rings);
    growth.get(family).add(vertices, seconds);
    const area = polygonArea(rings);
    const deviation = Math.abs(first.covered - area) / area;
    rows.push([family, n, vertices, "ok", seconds, first.triangles, deviation, first.heapBytes, ""].join(","));
    console.log(`earcut ${family}/${n}: ${(seconds * 1e3).toFixed(3)} ms`);
  }
  writeFileSync(out, rows.join("\n") + "\n");
}

function parse(argv) {
  const options = { mode: argv[0], budget: 60, cap: 10 };
  for (let i = 1; i < argv.length; i++) {
    if (argv[i] === "--out") options.out = argv[++i];
    else if (argv[i] === "--budget") options.budget = Number(argv[++i]);
    else if (argv[i] === "--cap") options.cap = Number(argv[++i]);
    else options.input = argv[i];
  }
  return options;
}

const options = parse(process.argv.slice(2));
if (!options.out || !options.input || !["datasets", "synthetic"].includes(options.mode)) {
  console.error("usage: node --expose-gc earcut_bench.mjs datasets|synthetic --out CSV [--budget S | --cap S] INPUT");
  process.exit(1);
}
if (options.mode === "datasets") runDatasets(options.input, options.out, options.budget);
else runSynthetic(options.input, options.out, options.cap);
