"""Polyethylene as an infinite chain: Bloch SCF, band gap and density of states (PM6)."""

import quelm_py

# One cell of the all-trans chain along x: two CH2 groups, C–C 1.53 Å, C–H 1.09 Å.
atomic_numbers = [6, 1, 1, 6, 1, 1]
coordinates = [  # Å
    [0.0000, 0.4229, 0.0000],
    [0.0000, 1.0674, 0.8790],
    [0.0000, 1.0674, -0.8790],
    [1.2750, -0.4229, 0.0000],
    [1.2750, -1.0674, 0.8790],
    [1.2750, -1.0674, -0.8790],
]
translation_vectors = [[2.55, 0.0, 0.0]]  # Å, the repeat of the chain

# Interactions summed over 5 cells, 8 k-points in the Brillouin zone.
result = quelm_py.pbc(
    atomic_numbers,
    coordinates,
    translation_vectors,
    mers=[5, 1, 1],
    k_grid=[8, 1, 1],
    band_points=10,
)

print(f"SCF converged       {result.converged} in {result.iterations} iterations")
print(f"Energy per cell     {result.total_energy_per_cell_ev:.4f} eV")
print(f"ΔHf per cell        {result.heat_of_formation_kcal_mol:.3f} kcal/mol")
print(f"VBM / CBM           {result.vbm_energy_ev:.3f} / {result.cbm_energy_ev:.3f} eV")
print(
    f"Band gap            direct {result.direct_bandgap_ev:.3f} eV, "
    f"indirect {result.indirect_bandgap_ev:.3f} eV"
)
bands = result.band_energies_ev
print(f"Band structure      {len(bands[0])} bands at {len(bands)} points from Γ to X")
