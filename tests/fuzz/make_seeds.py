#!/usr/bin/env python3
"""Writes the fuzzer's seed inputs from the conformance data: every URL case (input, or input,
line feed and base), and every domain case as the host of https://<domain>/x."""
import hashlib
import json
import pathlib
import sys

data_dir = pathlib.Path(sys.argv[1])
out_dir = pathlib.Path(sys.argv[2])
out_dir.mkdir(parents=True, exist_ok=True)


def entries(name):
    return [e for e in json.loads((data_dir / name).read_text(encoding="utf-8")) if isinstance(e, dict)]


seeds = set()
for entry in entries("urltestdata.json"):
    text = entry["input"]
    if isinstance(entry.get("base"), str):
        text += "\n" + entry["base"]
    seeds.add(text)
for name in ("toascii.json", "IdnaTestV2.json"):
    for entry in entries(name):
        seeds.add("https://" + entry["input"] + "/x")

for text in seeds:
    # Lone surrogates become their three-byte forms, which the parser must read as U+FFFD.
    raw = text.encode("utf-8", "surrogatepass")
    (out_dir / hashlib.sha1(raw).hexdigest()).write_bytes(raw)
print(f"{len(seeds)} seeds in {out_dir}")
