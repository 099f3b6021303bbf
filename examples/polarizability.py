"""Static polarizability and hyperpolarizabilities of formaldehyde by finite fields (PM6)."""

import quelm_py

atomic_numbers = [6, 8, 1, 1]
coordinates = [  # Å
    [0.00, 0.00, 0.00],
    [0.00, 0.00, 1.21],
    [0.00, 0.94, -0.59],
    [0.00, -0.94, -0.59],
]

result = quelm_py.polarizability(atomic_numbers, coordinates, method="PM6", field_step_au=0.002)

print(f"Isotropic α         {result.alpha_isotropic_angstrom3:.3f} Å³")
print(f"Unscaled α          {result.alpha_raw_isotropic_angstrom3:.3f} Å³")
print("Principal α (a.u.)  " + "  ".join(f"{value:.2f}" for value in result.alpha_eigenvalues))
print(f"Anisotropy          {result.alpha_anisotropy_au:.2f} a.u.")
print(f"|β|                 {result.beta_total_au:.1f} a.u.")
print(f"γ average           {result.gamma_average_au:.1f} a.u.")
print(f"Dipole              {result.dipole_debye[3]:.3f} D")
