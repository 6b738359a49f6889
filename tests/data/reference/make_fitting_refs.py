#!/usr/bin/env python3
"""Cuts the fitting references down to what tests/core/test_fit*.cpp, test_models*.cpp,
test_thermal_lens*.cpp and test_raman*.cpp read.

usage: make_fitting_refs.py REFERENCE_DIR DATA_DIR   (writes next to this script)
"""
import json
import os
import sys

ref_dir, data_dir = sys.argv[1], sys.argv[2]
out_dir = os.path.dirname(os.path.abspath(__file__))


def load(name):
    with open(os.path.join(ref_dir, name), encoding="utf-8") as f:
        return json.load(f)


def plain(obj):
    """Infinities as the strings "inf"/"-inf" and NaN as null, which strict JSON readers take."""
    if isinstance(obj, float):
        if obj != obj:
            return None
        if obj in (float("inf"), float("-inf")):
            return "inf" if obj > 0 else "-inf"
        return obj
    if isinstance(obj, dict):
        return {k: plain(v) for k, v in obj.items()}
    if isinstance(obj, list):
        return [plain(v) for v in obj]
    return obj


def save(name, obj):
    with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
        json.dump(plain(obj), f, ensure_ascii=False, separators=(",", ":"), allow_nan=False)


def read_columns(path):
    """Two numeric columns of a ';'-separated file with decimal commas (header skipped)."""
    xs, ys = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.strip().replace(",", ".").split(";")
            try:
                x, y = float(parts[0]), float(parts[1])
            except (ValueError, IndexError):
                continue
            xs.append(x)
            ys.append(y)
    order = sorted(range(len(xs)), key=lambda i: xs[i])
    return [xs[i] for i in order], [ys[i] for i in order]


fitting = load("fitting.json")
fits = load("fits.json")
analysis = load("analysis.json")

save("fit_models.json", {k: fitting[k] for k in
                         ("param_labels", "model_map", "model_values", "format_result", "p0_for")})
# The 2000-sample cases add size, not coverage.
save("fits.json", {"lm": fits["lm"], "trf": fits["trf"],
                   "lm_fits": [c for c in fitting["lm_fits"] if len(c["x"]) <= 700]})

apply_cases = []
for case in fitting["apply_fit"]:
    case = dict(case)
    details = case.get("signature_details")
    if details:
        case["signature_details"] = {k: details[k] for k in ("peaks", "troughs", "lin_r2", "inflections")}
    apply_cases.append(case)
save("fit_apply.json", apply_cases)

tl = {"files": fitting["files"], "tl_robust": [], "shen_full": []}
for key in ("tl_robust", "shen_full"):
    for case in fitting[key]:
        case = {k: v for k, v in case.items() if k != "fitted_curve_at_x"}
        case["starts"] = [{k: s.get(k) for k in ("start", "ok", "r2")} for s in case.get("starts") or []]
        tl[key].append(case)
save("thermal_lens.json", tl)

spectra = {}
raman = []
for case in analysis["raman_deconvolution"]:
    case = dict(case)
    source = case["input"]
    if "file" in source:
        name = source["file"]
        if name not in spectra:
            x, y = read_columns(os.path.join(data_dir, name))
            assert len(x) == source["n_rows"], name
            spectra[name] = {"x": x, "y": y}
    for key in ("total", "components"):
        case.pop(key, None)
    raman.append(case)
save("raman.json", {"spectra": spectra, "cases": raman})
