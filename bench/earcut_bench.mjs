// earcut, timed on the same ring-array files as the C++ libraries, in the
// same way, and as its own benchmark times it: the rings flattened before
// the clock starts (the flattening timed apart), warm code, repeated
// batches, the median kept. Heap is V8's heapUsed growth over one call
// after a minor collection (run node with --expose-gc).
//
//   node --expose-gc earcut_bench.mjs datasets --out CSV [--budget S] DATA
//   node --expose-gc earcut_bench.mjs synthetic --out CSV [--cap S] DIR
//   node --expose-gc earcut_bench.mjs hard --out CSV FILE
import { appendFileSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import earcut, { flatten } from "earcut";

// Each call is timed as bench/timing.h times the C++ libraries: the flat
// input made before the clock starts, warm-up calls for WARM_UP_SECONDS (one
// call at least), one call measured for heap, then BATCHES batches of at
// least BATCH_SECONDS each, the median batch's time per call kept (SLOW_CALLS
// calls, the counted one among them, the median kept, when one call fills a
// batch); a call of LONG_CALL or more is not batched, the faster of the
// first two kept; one of
// SINGLE_CALL or more is made once, its heap measured then. Before
// all that, earcut runs for PROCESS_WARM_UP_SECONDS on the first polygons of
// the input, so that the compiler has optimised it.
const WARM_UP_SECONDS = 0.5e-3;
const PROCESS_WARM_UP_SECONDS = 0.5;
const BATCH_SECONDS = 0.5e-3;
const BATCHES = 5;
const SLOW_CALLS = 3;
const LONG_CALL = 0.1;
const SINGLE_CALL = 5;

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

const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

// The number of calls a batch makes when one call takes `t` seconds.
const batchCalls = (t) => (t <= 0 ? 1e6 : Math.floor(BATCH_SECONDS / t) + 1);

// How many calls timeCall makes when one call takes `t` seconds, for budgets.
function callsMade(t) {
  if (t >= SINGLE_CALL) return 1;
  if (t >= LONG_CALL) return 2;
  return batchCalls(t) === 1 ? 1 + SLOW_CALLS : 1 + (1 + BATCHES) * batchCalls(t);
}

// Times `call` as described at the top: { seconds, spent, heapBytes, result }.
function timeCall(call) {
  const heapBefore = process.memoryUsage().heapUsed;
  let start = process.hrtime.bigint();
  let result = call();
  const first = seconds(start);
  if (first >= SINGLE_CALL) {
    const heapBytes = Math.max(0, process.memoryUsage().heapUsed - heapBefore);
    return { seconds: first, spent: first, heapBytes, result };
  }
  let [warmUp, warmCalls] = [first, 1];
  start = process.hrtime.bigint();
  while (warmUp < WARM_UP_SECONDS && first < LONG_CALL) {
    result = call();
    warmUp = first + seconds(start);
    warmCalls += 1;
  }
  let spent = warmUp;
  warmUp /= warmCalls;
  globalThis.gc({ type: "minor" });
  const before = process.memoryUsage().heapUsed;
  start = process.hrtime.bigint();
  result = call();
  const counted = seconds(start);
  const heapBytes = Math.max(0, process.memoryUsage().heapUsed - before);
  spent += counted;
  if (counted >= LONG_CALL) return { seconds: Math.min(warmUp, counted), spent, heapBytes, result };
  const calls = batchCalls(counted);
  const perCall = calls === 1 ? [counted] : [];
  const batches = calls === 1 ? SLOW_CALLS - 1 : BATCHES;
  for (let b = 0; b < batches; b++) {
    start = process.hrtime.bigint();
    for (let i = 0; i < calls; i++) result = call();
    const batch = seconds(start);
    spent += batch;
    perCall.push(batch / calls);
  }
  perCall.sort((a, b) => a - b);
  return { seconds: perCall[perCall.length >> 1], spent, heapBytes, result };
}

// The time of one flatten call: a warm-up, then one batch.
function flattenSeconds(rings) {
  let start = process.hrtime.bigint();
  flatten(rings);
  const calls = batchCalls(seconds(start));
  start = process.hrtime.bigint();
  for (let i = 0; i < calls; i++) flatten(rings);
  const batch = seconds(start);
  return { seconds: batch / calls, spent: batch };
}

function measure(rings) {
  const data = flatten(rings);
  const timing = timeCall(() => earcut(data.vertices, data.holes, data.dimensions));
  const triangles = timing.result.length / 3;
  const covered = coveredArea(data.vertices, timing.result);
  return { status: "ok", seconds: timing.seconds, spent: timing.spent, triangles, covered, heapBytes: timing.heapBytes };
}

function measureGuarded(rings) {
  const start = process.hrtime.bigint();
  try {
    return measure(rings);
  } catch {
    return { status: "failed", seconds: 0, spent: seconds(start), triangles: 0, covered: 0, heapBytes: 0 };
  }
}

// Runs earcut over `polygons`, in turn and again, for PROCESS_WARM_UP_SECONDS.
function warmUpProcess(polygons) {
  const flat = polygons.map((rings) => flatten(rings));
  const start = process.hrtime.bigint();
  for (let i = 0; seconds(start) < PROCESS_WARM_UP_SECONDS; i = (i + 1) % flat.length) {
    earcut(flat[i].vertices, flat[i].holes, flat[i].dimensions);
  }
}

function runDatasets(file, out, budget) {
  const polygons = readPolygons(file);
  warmUpProcess(polygons);
  const order = polygons.map((_, i) => i).sort((a, b) => vertexCount(polygons[a]) - vertexCount(polygons[b]));
  // A row a polygon as it is done, so that a run cut off keeps what it did.
  writeFileSync(
    out,
    "index,vertices,rings,status,seconds,triangles,covered,area,heap_bytes,allocations,pool_bytes,budget_left,flatten_seconds\n",
  );
  const growth = new Growth();
  let spent = 0;
  let skipped = 0;
  for (const index of order) {
    const rings = polygons[index];
    const n = vertexCount(rings);
    const predicted = growth.predict(n);
    const left = budget - spent;
    let row;
    let flattening = 0;
    if (predicted * callsMade(predicted) > left) {
      row = { status: "skipped", seconds: predicted, triangles: 0, covered: 0, heapBytes: 0 };
      skipped += 1;
    } else {
      row = measureGuarded(rings);
      spent += row.spent;
      if (row.status === "ok") {
        growth.add(n, row.seconds);
        const flat = flattenSeconds(rings);
        flattening = flat.seconds;
        spent += flat.spent;
      }
    }
    const fields = [index, n, rings.length, row.status, row.seconds, row.triangles, row.covered];
    appendFileSync(out, [...fields, polygonArea(rings), row.heapBytes, "", 0, left, flattening].join(",") + "\n");
  }
  console.log(`earcut on ${file}: ${polygons.length} polygons, ${skipped} skipped, ${spent.toFixed(3)} s`);
}

// The file names say family and size: <family>-<n>.jsonl.
function synthetics(dir) {
  return readdirSync(dir)
    .map((name) => name.match(/^(.+)-(\d+)\.jsonl$/))
    .filter((m) => m !== null)
    .map((m) => ({ family: m[1], n: Number(m[2]), file: join(dir, m[0]) }))
    .sort((a, b) => a.family.localeCompare(b.family) || a.n - b.n);
}

const SYNTHETIC_HEADER = "family,n,vertices,status,seconds,triangles,deviation,heap_bytes,allocations,pool_bytes,message";

// |covered - area| / area; the covered area itself when the polygon has none.
function deviationOf(rings, covered) {
  const area = polygonArea(rings);
  return area > 0 ? Math.abs(covered - area) / area : covered;
}

function runSynthetic(dir, out, cap) {
  writeFileSync(out, SYNTHETIC_HEADER + "\n");
  warmUpProcess(synthetics(dir).filter(({ n }) => n <= 1000).map(({ file }) => readPolygons(file)[0]));
  const growth = new Map();
  for (const { family, n, file } of synthetics(dir)) {
    const rings = readPolygons(file)[0];
    const vertices = vertexCount(rings);
    if (!growth.has(family)) growth.set(family, new Growth());
    const predicted = growth.get(family).predict(vertices);
    let row;
    if (predicted > cap) {
      const message = `skipped: one call predicted to take ${predicted.toPrecision(3)} s, over the cap of ${cap} s`;
      row = [family, n, vertices, "skipped", predicted, 0, 0, 0, "", 0, message];
    } else {
      const m = measureGuarded(rings);
      if (m.status !== "ok") {
        row = [family, n, vertices, "failed", 0, 0, 0, 0, "", 0, "failed: earcut threw"];
      } else {
        growth.get(family).add(vertices, m.seconds);
        row = [family, n, vertices, "ok", m.seconds, m.triangles, deviationOf(rings, m.covered), m.heapBytes, "", 0, ""];
        console.log(`earcut ${family}/${n}: ${(m.seconds * 1e3).toFixed(3)} ms`);
      }
    }
    appendFileSync(out, row.join(",") + "\n");
  }
}

// One hard shape, named after its file: a call, then a warm one when the
// first took under a second; a row after each, as bench_synthetic --hard.
function runHard(file, out) {
  writeFileSync(out, SYNTHETIC_HEADER + "\n");
  const shape = basename(file, ".jsonl");
  const rings = readPolygons(file)[0];
  const vertices = vertexCount(rings);
  const data = flatten(rings);
  for (let call = 1; call <= 2; call++) {
    const start = process.hrtime.bigint();
    let triangles;
    try {
      triangles = earcut(data.vertices, data.holes, data.dimensions);
    } catch {
      appendFileSync(out, [shape, call, vertices, "failed", 0, 0, 0, 0, "", 0, "failed: earcut threw"].join(",") + "\n");
      return;
    }
    const t = seconds(start);
    const deviation = deviationOf(rings, coveredArea(data.vertices, triangles));
    appendFileSync(out, [shape, call, vertices, "ok", t, triangles.length / 3, deviation, 0, "", 0, ""].join(",") + "\n");
    if (t >= 1) return;
  }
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

const modes = { datasets: runDatasets, synthetic: runSynthetic, hard: runHard };
const options = parse(process.argv.slice(2));
if (!options.out || !options.input || !(options.mode in modes)) {
  console.error("usage: node --expose-gc earcut_bench.mjs datasets|synthetic|hard --out CSV [--budget S | --cap S] INPUT");
  process.exit(1);
}
modes[options.mode](options.input, options.out, options.mode === "synthetic" ? options.cap : options.budget);
