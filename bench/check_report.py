#!/usr/bin/env python3
"""Checks by hand that report.py keeps the hand-kept "## tess:" sections of
the document it replaces, verbatim and after what it writes itself:

    python3 bench/check_report.py
"""

import subprocess
import sys
import tempfile
from pathlib import Path

BENCH = Path(__file__).resolve().parent

FIRST = """## tess: conversion speed

Measured by hand.

### on the 10m countries

```sh
## tess: not a heading inside a fence
tess --format wkt in.geojson
```

| a | b |
|---|---|
| 1 | 2 |"""

SECOND = """## tess: memory

Peak resident size, by hand."""

OLD = f"""# Benchmarks

Old generated text.

## Targets

old targets

{FIRST}

## Map data sets

### world-110m-countries

old rows

{SECOND}
"""


def main():
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        doc = tmp / "benchmarks.md"
        doc.write_text(OLD)
        (tmp / "results").mkdir()
        subprocess.run([sys.executable, str(BENCH / "report.py"), "--results", str(tmp / "results"),
                        "--budget", "1", "--target-budget", "1", "--cap", "1", "--hard-limit", "1", "--doc", str(doc),
                        "--plot", str(tmp / "plot.svg")], check=True)
        new = doc.read_text()
    failures = []
    if "Old generated text" in new or "old rows" in new or "old targets" in new:
        failures.append("text of the old generated sections survived")
    first, second = new.find(FIRST), new.find(SECOND)
    if first < 0 or second < 0:
        failures.append("a kept section is missing or changed")
    elif not first < second:
        failures.append("the kept sections changed order")
    elif first < new.find("## How it is measured") or new[second + len(SECOND):].strip():
        failures.append("the kept sections are not after the generated content, at the end")
    for failure in failures:
        print("FAILED:", failure)
    print("ok" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
