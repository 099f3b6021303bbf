#!/usr/bin/env python3
"""Cost of esp_charges and polarizability, ESP sampling, and polarizabilities beside experiment.

Table 1 times `calculate`, `esp_charges` and `polarizability` (PM6, default arguments) on the
bench series at about 10, 30 and 100 atoms and prints each cost as a multiple of one
`calculate` (best of a few runs for the fast calls). `polarizability` runs 25 SCFs, each from
the zero-field density; `esp_charges` one SCF of the simplified two-centre model and the fit.

Table 2 shows how the ESP charges depend on the sampling. The Fibonacci directions of each
shell are fixed in the laboratory frame, so symmetry-equivalent atoms see different point
sets and a rotated molecule is sampled differently; both effects shrink only as the number
of points per shell grows. For each count it prints the spread (max - min) of the charges of
equivalent atoms in ideal geometries (benzene in the xy plane, water and formaldehyde with
their C2 axis along z) and the largest change of any charge over 20 random rotations.

Table 3 prints the isotropic polarizability (raw finite-field and empirically scaled, PM6 and
AM1) of water, benzene, urea and p-nitroaniline next to measured values. No tolerance: the
table shows how far a minimal valence basis falls short and what the scaling recovers.

Each table states the load average before and after it: timings on a shared machine are
only comparable within one run.

Usage: response_properties.py [--max-atoms N]   (quelm_py must be importable;
bench/run_response_properties builds it and runs this)
"""

from __future__ import annotations

import argparse
import math
import os
import time

import numpy as np
from compare_gfn2 import DATA, read_xyz

import quelm_py

SERIES = [
    "alkane_c3", "peptide_ala1", "water_4",
    "alkane_c10", "peptide_ala3", "water_10",
    "alkane_c33", "peptide_ala10", "water_33",
]  # fmt: skip
# Measured mean polarizabilities, Å³, with their provenance. The water and benzene values are
# the gas-phase refractivity values of the CRC Handbook; the urea and p-nitroaniline values are
# solution-phase and approximate (quoted from secondary sources, not checked against the
# original papers).
EXPERIMENT = {
    "h2o": (1.45, "gas; CRC Handbook"),
    "benzene": (10.3, "gas; CRC Handbook lists 10.0 to 10.7"),
    "urea": (5.1, "solution; approximate"),
    "p_nitroaniline": (17.0, "dioxane solution (Cheng et al. 1991); approximate"),
}
MIN_TOTAL_S = 0.5
MAX_REPEATS = 5

# Ideal geometries (Å) whose equivalent atoms are exactly equivalent.
_HEXAGON = [(math.cos(k * math.pi / 3), math.sin(k * math.pi / 3)) for k in range(6)]
BENZENE = ([6] * 6 + [1] * 6, [[r * c, r * s, 0.0] for r in (1.39, 2.47) for c, s in _HEXAGON])
WATER = ([8, 1, 1], [[0.0, 0.0, 0.1173], [0.0, 0.7572, -0.4692], [0.0, -0.7572, -0.4692]])
FORMALDEHYDE = (
    [6, 8, 1, 1],
    [[0.0, 0.0, 0.0], [0.0, 0.0, 1.21], [0.0, 0.94, -0.59], [0.0, -0.94, -0.59]],
)
POINTS_PER_SHELL = [16, 32, 64, 128, 256, 512, 1024, 2048, 4096]
ROTATIONS = 20


def best_time(function, *args) -> float:
    """Shortest of up to MAX_REPEATS runs, stopping once MIN_TOTAL_S has passed."""
    best, spent, runs = float("inf"), 0.0, 0
    while runs < MAX_REPEATS and (runs == 0 or spent < MIN_TOTAL_S):
        start = time.perf_counter()
        function(*args)
        elapsed = time.perf_counter() - start
        best, spent, runs = min(best, elapsed), spent + elapsed, runs + 1
    return best


def load_average() -> str:
    one, five, fifteen = os.getloadavg()
    return f"load average {one:.2f} {five:.2f} {fifteen:.2f}"


def cost_table(max_atoms: int) -> None:
    print(f"Cost as multiples of one calculate ({load_average()} before)")
    print()
    print("| molecule | atoms | calculate (s) | esp_charges | polarizability |")
    print("|---|---:|---:|---:|---:|")
    for name in SERIES:
        z, xyz = read_xyz(DATA / f"{name}.xyz")
        if len(z) > max_atoms:
            continue
        single = best_time(quelm_py.calculate, z, xyz)
        esp = best_time(quelm_py.esp_charges, z, xyz)
        polar = best_time(quelm_py.polarizability, z, xyz)
        print(f"| {name} | {len(z)} | {single:.4f} | {esp / single:.1f}x | {polar / single:.1f}x |")
    print()
    print(f"({load_average()} after)")


def random_rotations(count: int, seed: int) -> list[np.ndarray]:
    """Rotation matrices from the QR factors of Gaussian matrices (uniform over rotations)."""
    generator = np.random.default_rng(seed)
    rotations = []
    for _ in range(count):
        q, r = np.linalg.qr(generator.normal(size=(3, 3)))
        q = q * np.sign(np.diag(r))
        if np.linalg.det(q) < 0:
            q[:, 0] = -q[:, 0]
        rotations.append(q)
    return rotations


def esp(molecule, points: int, rotation: np.ndarray | None = None) -> np.ndarray:
    z, xyz = molecule
    if rotation is not None:
        xyz = (np.array(xyz) @ rotation.T).tolist()
    return np.array(quelm_py.esp_charges(z, xyz, points_per_shell=points).charges)


def rotation_change(molecule, points: int, rotations: list[np.ndarray]) -> float:
    reference = esp(molecule, points)
    return max(float(np.max(np.abs(esp(molecule, points, r) - reference))) for r in rotations)


def esp_sampling_table() -> None:
    print(f"ESP charges against the sampling, PM6 ({load_average()} before)")
    print()
    print(
        "| points per shell | benzene C spread (e) | benzene H spread (e) | water H spread (e) "
        "| formaldehyde H spread (e) | rotation change: water (e) | formaldehyde (e) "
        "| benzene (e) | benzene esp_charges (s) |"
    )
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    rotations = random_rotations(ROTATIONS, seed=7)
    for points in POINTS_PER_SHELL:
        start = time.perf_counter()
        benzene = esp(BENZENE, points)
        seconds = time.perf_counter() - start
        water = esp(WATER, points)
        formaldehyde = esp(FORMALDEHYDE, points)
        changes = [rotation_change(m, points, rotations) for m in (WATER, FORMALDEHYDE, BENZENE)]
        print(
            f"| {points} | {np.ptp(benzene[:6]):.1e} | {np.ptp(benzene[6:]):.1e} "
            f"| {abs(water[1] - water[2]):.1e} | {abs(formaldehyde[2] - formaldehyde[3]):.1e} "
            f"| {changes[0]:.1e} | {changes[1]:.1e} | {changes[2]:.1e} | {seconds:.4f} |"
        )
    print()
    print(f"({load_average()} after)")


def alpha_table() -> None:
    print("Isotropic polarizability beside experiment")
    print()
    print("| molecule | method | raw α (Å³) | scaled α (Å³) | experiment (Å³) | source |")
    print("|---|---|---:|---:|---:|---|")
    for name, (measured, source) in EXPERIMENT.items():
        z, xyz = read_xyz(DATA / f"{name}.xyz")
        for method in ("PM6", "AM1"):
            r = quelm_py.polarizability(z, xyz, method=method)
            print(
                f"| {name} | {method} | {r.alpha_raw_isotropic_angstrom3:.2f} | "
                f"{r.alpha_isotropic_angstrom3:.2f} | {measured:.2f} | {source} |"
            )


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max-atoms", type=int, default=110)
    args = parser.parse_args()
    cost_table(args.max_atoms)
    print()
    esp_sampling_table()
    print()
    alpha_table()


if __name__ == "__main__":
    main()
