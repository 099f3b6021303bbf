"""Harmonic frequencies, normal modes and ideal-gas thermochemistry of water (PM6, NDDO)."""

import quelm_py

atomic_numbers = [8, 1, 1]
# Frequencies belong to a stationary point: the PM6 minimum (O–H 0.9488 Å, H–O–H 107.57°).
coordinates = [  # Å
    [0.0000, 0.0000, 0.0627],
    [0.0000, 0.7655, -0.4978],
    [0.0000, -0.7655, -0.4978],
]

# σ = 2 for C2v water; 298.15 K and 1 atm are the defaults.
result = quelm_py.frequencies(
    atomic_numbers, coordinates, rotational_symmetry_number=2.0, use_nddo=True
)

# normal_modes also holds the six translations and rotations (near-zero frequencies).
internal = [m for m in result.normal_modes if m.frequency_cm1 in result.vibrational_frequencies_cm1]
print("ν (cm⁻¹)   reduced mass (amu)   force constant (mdyne/Å)")
for mode in internal:
    nu, mass, k = mode.frequency_cm1, mode.reduced_mass_amu, mode.force_constant_mdyne_a
    print(f"{nu:8.1f} {mass:20.4f} {k:26.3f}")
thermo = result.thermo
print(f"Zero-point energy   {result.zpve_kcal_mol:.3f} kcal/mol")
print(f"H(298 K) - H(0)     {thermo.enthalpy_thermal_cal_mol:.1f} cal/mol")
print(f"S°(298 K)           {thermo.entropy_total_cal_k_mol:.2f} cal/(mol·K)")
print(f"G correction        {thermo.gibbs_correction_kcal_mol:.3f} kcal/mol")
