#!/usr/bin/env python3
"""Extracts the thermal-lens averaging cases of a reference file into tests/data/reference/averaging.json."""
import json
import sys

KEEP = {
    "average_tl_files": ["name", "files", "col_x", "col_y", "sources", "missing", "table_after",
                         "ok", "n_files", "x", "mean", "std", "error"],
    "average_tl_intra": ["name", "n_cycles", "normalize", "input", "n", "k_min", "k_start", "p",
                         "period", "n_max", "n_use", "ok", "n_valid", "t", "mean", "std", "error"],
    "average_tl_decay": ["name", "n_cycles", "input", "n", "k_start", "p", "period", "n_use", "ok",
                         "n_valid", "i_max", "i_min", "t", "decay", "std", "error"],
}


def main(src, dst):
    data = json.load(open(src, encoding="utf-8"))
    out = {"files": data["files"]}
    for section, keys in KEEP.items():
        cases = []
        for case in data[section]:
            c = {k: case[k] for k in keys if k in case}
            cases.append(c)
        out[section] = cases
    json.dump(out, open(dst, "w", encoding="utf-8"), ensure_ascii=False, separators=(",", ":"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
