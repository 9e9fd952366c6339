// Converts the TopoJSON maps of world-atlas and us-atlas, once, into
// ring-array files: one polygon a line, a JSON array of rings, each an
// array of [x, y], outer ring first, closing points dropped. Every part of a
// multipolygon is a polygon of its own; rings of fewer than three points
// are dropped, and a polygon with them its outer ring. Where the features
// have names, OUTDIR/<data set>.names holds each polygon's, a line each.
//
//   node make_data.mjs OUTDIR
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { feature } from "topojson-client";

const require = createRequire(import.meta.url);

// Data set name, package file, TopoJSON object.
const sources = [
  ["world-110m-countries", "world-atlas/countries-110m.json", "countries"],
  ["world-110m-land", "world-atlas/land-110m.json", "land"],
  ["world-50m-countries", "world-atlas/countries-50m.json", "countries"],
  ["world-50m-land", "world-atlas/land-50m.json", "land"],
  ["world-10m-countries", "world-atlas/countries-10m.json", "countries"],
  ["world-10m-land", "world-atlas/land-10m.json", "land"],
  ["us-10m-counties-albers", "us-atlas/counties-albers-10m.json", "counties"],
];

// A GeoJSON ring without its closing point, repeated as often as it is: a
// ring of one point said four times is one point.
function openRing(ring) {
  const [first] = ring;
  let end = ring.length;
  while (end > 1 && ring[end - 1][0] === first[0] && ring[end - 1][1] === first[1]) end -= 1;
  return ring.slice(0, end);
}

function polygonsOf(geometry) {
  if (geometry === null) return [];
  if (geometry.type === "Polygon") return [geometry.coordinates];
  if (geometry.type === "MultiPolygon") return geometry.coordinates;
  return [];
}

function cleanPolygon(rings) {
  const open = rings.map(openRing);
  if (open.length === 0 || open[0].length < 3) return null;
  return open.filter((ring) => ring.length >= 3);
}

// The polygons of a map, each with its feature's name ("" when it has none).
function convert(file, object) {
  const topology = JSON.parse(readFileSync(require.resolve(file), "utf8"));
  const collection = feature(topology, topology.objects[object]);
  const features = collection.type === "FeatureCollection" ? collection.features : [collection];
  const all = features.flatMap((f) =>
    polygonsOf(f.geometry).map((p) => ({ rings: cleanPolygon(p), name: f.properties?.name ?? "" })),
  );
  const kept = all.filter((p) => p.rings !== null);
  return { polygons: kept, dropped: all.length - kept.length };
}

const outDir = process.argv[2];
if (!outDir) {
  console.error("usage: node make_data.mjs OUTDIR");
  process.exit(1);
}
mkdirSync(outDir, { recursive: true });
for (const [name, file, object] of sources) {
  const { polygons: converted, dropped } = convert(file, object);
  const polygons = converted.map((p) => p.rings);
  writeFileSync(join(outDir, `${name}.jsonl`), polygons.map((p) => JSON.stringify(p)).join("\n") + "\n");
  if (converted.some((p) => p.name !== "")) {
    writeFileSync(join(outDir, `${name}.names`), converted.map((p) => p.name.replace(/\s+/g, " ")).join("\n") + "\n");
  }
  const vertices = polygons.reduce((sum, p) => sum + p.reduce((s, r) => s + r.length, 0), 0);
  console.log(`${name}: ${polygons.length} polygons, ${vertices} vertices; ${dropped} left out (an outer ring of under three points)`);
}
