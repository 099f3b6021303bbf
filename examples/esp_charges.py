"""Merz–Singh–Kollman charges of water, fitted to the PM6 electrostatic potential.

The potential is that of the density of an SCF on the simplified two-centre surface.
"""

import quelm_py

atomic_numbers = [8, 1, 1]
coordinates = [  # Å
    [0.0000, 0.0000, 0.1173],
    [0.0000, 0.7572, -0.4692],
    [0.0000, -0.7572, -0.4692],
]

fit = quelm_py.esp_charges(atomic_numbers, coordinates, method="PM6", points_per_shell=64)

for z, q in zip(atomic_numbers, fit.charges):
    print(f"Atom Z={z}   ESP charge {q:8.4f} e")
print(f"Sum of charges      {sum(fit.charges):.6f} e")
print(f"Dipole from charges {fit.dipole_magnitude_debye:.3f} D")
print(f"Fit RMS error       {fit.rms_error_ev:.4f} eV over {fit.num_grid_points} grid points")
