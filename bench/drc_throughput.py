#!/usr/bin/env python3
"""Born–Oppenheimer dynamics: energy conservation and throughput, beside xtb --md.

Usage: drc_throughput.py [--threads N] [--conservation-ps T] [--throughput-steps S]
                         [--skip-conservation] [--skip-throughput]

1. Conservation: NVE from rest at 0.5 fs for water, methanol and hexane (20 atoms) over T ps
   (default 2), PM6 on the NDDO surface. For each: the largest deviation of the total energy
   from its start, the end-point drift that `drc` reports, and the drift as the slope of a
   least-squares line through the total energy of every 10th step (fs resolution), all in
   kcal/mol (per ps for the drifts).
2. Throughput: S steps (default 200) of NVE at 0.5 fs for molecules of about 10, 30 and 100
   atoms (bench/data), as ps of simulated time per day, for Quelm PM6 (in process) and
   GFN2-xTB's own MD (`xtb --md`, whole process, same time step, no SHAKE, hydrogen mass 1,
   same threads). Two figures each: per day of wall time, and per day of CPU time of the
   process (xtb: of the child process), which a busy machine disturbs far less. The ratio
   column divides Quelm's figure by xtb's for both.
Prints Markdown tables, with the load average before and after each table.
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

DATA = Path(__file__).resolve().parent / "data"
KCAL_MOL_PER_EV = 23.06054783061903
TIME_STEP_FS = 0.5
SYMBOLS = {"H": 1, "C": 6, "N": 7, "O": 8, "S": 16, "Cl": 17}
THROUGHPUT_SET = ("alkane_c3", "water_10", "alkane_c10", "peptide_ala3", "alkane_c33", "water_33")


def load_average() -> str:
    return "load average " + ", ".join(f"{x:.2f}" for x in os.getloadavg())


def read_xyz(path: Path):
    lines = path.read_text().splitlines()
    n = int(lines[0])
    numbers, coords = [], []
    for line in lines[2 : 2 + n]:
        symbol, x, y, z = line.split()[:4]
        numbers.append(SYMBOLS[symbol])
        coords.append([float(x), float(y), float(z)])
    return numbers, coords


def embedded(smiles: str):
    from rdkit import Chem
    from rdkit.Chem import AllChem

    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(mol, randomSeed=7)
    AllChem.MMFFOptimizeMolecule(mol)
    conf = mol.GetConformer()
    numbers = [a.GetAtomicNum() for a in mol.GetAtoms()]
    return numbers, [list(conf.GetAtomPosition(i)) for i in range(len(numbers))]


def fitted_slope(times, values) -> float:
    """Least-squares slope of values against times."""
    n = len(times)
    mean_t = sum(times) / n
    mean_v = sum(values) / n
    covariance = sum((t - mean_t) * (v - mean_v) for t, v in zip(times, values))
    variance = sum((t - mean_t) ** 2 for t in times)
    return covariance / variance if variance > 0 else 0.0


def conservation(quelm_py, picoseconds: float) -> None:
    steps = round(picoseconds * 1000 / TIME_STEP_FS)
    print(
        f"\nNVE energy conservation, PM6 (NDDO), {TIME_STEP_FS} fs, {picoseconds} ps "
        f"({steps} steps); {load_average()}\n"
    )
    print(
        "| molecule | atoms | max deviation kcal/mol | end-point drift kcal/mol/ps "
        "| fitted drift kcal/mol/ps | wall s |"
    )
    print("|---|---|---|---|---|---|")
    for name, smiles in (("water", "O"), ("methanol", "CO"), ("hexane", "CCCCCC")):
        numbers, coords = embedded(smiles)
        start = time.perf_counter()
        run = quelm_py.drc(numbers, coords, total_steps=steps, use_nddo=True, recording_interval=10)
        wall = time.perf_counter() - start
        times_ps = [frame.time_fs / 1000 for frame in run.frames]
        energies = [frame.total_energy_ev * KCAL_MOL_PER_EV for frame in run.frames]
        print(
            f"| {name} | {len(numbers)} | {run.max_energy_drift_ev * KCAL_MOL_PER_EV:.5f} | "
            f"{run.energy_drift_ev_per_ps * KCAL_MOL_PER_EV:.5f} | "
            f"{fitted_slope(times_ps, energies):+.1e} | {wall:.1f} |"
        )
    print(f"\n({load_average()})")


def xtb_seconds(numbers, coords, steps: int, threads: int):
    """Wall and CPU seconds of one `xtb --md` run, or None without xtb or on failure."""
    xtb = shutil.which("xtb")
    if xtb is None:
        return None
    symbols = {v: k for k, v in SYMBOLS.items()}
    with tempfile.TemporaryDirectory() as work:
        xyz = Path(work) / "mol.xyz"
        xyz.write_text(
            f"{len(numbers)}\n\n"
            + "".join(
                f"{symbols[z]} {x:.6f} {y:.6f} {c:.6f}\n" for z, (x, y, c) in zip(numbers, coords)
            )
        )
        (Path(work) / "md.inp").write_text(
            "$md\n"
            f"   time={steps * TIME_STEP_FS / 1000:.6f}\n   step={TIME_STEP_FS}\n"
            "   temp=298.15\n   velo=false\n   nvt=false\n   hmass=1\n   shake=0\n"
            "   dump=100000\n$end\n"
        )
        env = dict(
            os.environ,
            OMP_NUM_THREADS=str(threads),
            OMP_STACKSIZE="1G",
            OPENBLAS_NUM_THREADS=str(threads),
        )
        cpu_before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        done = subprocess.run(
            [xtb, "mol.xyz", "--gfn", "2", "--md", "--input", "md.inp"],
            cwd=work,
            env=env,
            capture_output=True,
        )
        wall = time.perf_counter() - start
        cpu_after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = sum(getattr(cpu_after, f) - getattr(cpu_before, f) for f in ("ru_utime", "ru_stime"))
        return (wall, cpu) if done.returncode == 0 else None


def per_day(simulated_ps: float, seconds: float) -> float:
    return simulated_ps / seconds * 86400


def throughput(quelm_py, steps: int, threads: int) -> None:
    print(
        f"\nThroughput, NVE {TIME_STEP_FS} fs, {steps} steps; ps of simulated time per day of "
        f"wall time and of CPU time ({threads} threads); {load_average()}\n"
    )
    print(
        "| molecule | atoms | Quelm PM6 ps/day wall | xtb GFN2 ps/day wall | Quelm/xtb wall "
        "| Quelm PM6 ps/day CPU | xtb GFN2 ps/day CPU | Quelm/xtb CPU |"
    )
    print("|---|---|---|---|---|---|---|---|")
    simulated_ps = steps * TIME_STEP_FS / 1000
    for name in THROUGHPUT_SET:
        numbers, coords = read_xyz(DATA / f"{name}.xyz")
        cpu_start = time.process_time()
        start = time.perf_counter()
        quelm_py.drc(numbers, coords, total_steps=steps, use_nddo=True, recording_interval=steps)
        ours = (time.perf_counter() - start, time.process_time() - cpu_start)
        theirs = xtb_seconds(numbers, coords, steps, threads)
        cells = []
        for k in (0, 1):
            ours_rate = per_day(simulated_ps, ours[k])
            theirs_rate = per_day(simulated_ps, theirs[k]) if theirs else None
            cells += [
                f"{ours_rate:.0f}",
                f"{theirs_rate:.0f}" if theirs_rate else "n/a",
                f"{ours_rate / theirs_rate:.2f}" if theirs_rate else "n/a",
            ]
        print(f"| {name} | {len(numbers)} | " + " | ".join(cells) + " |")
    print(f"\n({load_average()})")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--conservation-ps", type=float, default=2.0)
    parser.add_argument("--throughput-steps", type=int, default=200)
    parser.add_argument("--skip-conservation", action="store_true")
    parser.add_argument("--skip-throughput", action="store_true")
    args = parser.parse_args()
    os.environ["OPENBLAS_NUM_THREADS"] = str(args.threads)
    import quelm_py

    if not args.skip_conservation:
        conservation(quelm_py, args.conservation_ps)
    if not args.skip_throughput:
        throughput(quelm_py, args.throughput_steps, args.threads)


if __name__ == "__main__":
    sys.exit(main())
