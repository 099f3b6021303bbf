"""Excited states of s-trans-butadiene: configuration interaction over 4 π orbitals (PM6)."""

import quelm_py

atomic_numbers = [6, 6, 6, 6, 1, 1, 1, 1, 1, 1]
coordinates = [  # Å: planar, C=C 1.34 Å, C–C 1.46 Å, C–H 1.09 Å, angles 120°
    [0.0000, 0.0000, 0.0000],
    [1.1605, 0.6700, 0.0000],
    [2.4249, -0.0600, 0.0000],
    [3.5853, 0.6100, 0.0000],
    [-0.9440, 0.5450, 0.0000],
    [0.0000, -1.0900, 0.0000],
    [1.1605, 1.7600, 0.0000],
    [2.4249, -1.1500, 0.0000],
    [4.5293, 0.0650, 0.0000],
    [3.5853, 1.7000, 0.0000],
]

result = quelm_py.meci(atomic_numbers, coordinates, method="PM6", active_orbitals=4)

print(f"{result.num_microstates} microstates")
print("Root  spin      ΔE (eV)   λ (nm)   f")
for state in result.states[:8]:
    print(
        f"{state.root:4d}  {state.spin_label:8s} {state.excitation_energy_ev:8.3f} "
        f"{state.wavelength_nm:8.1f}   {state.oscillator_strength:.4f}"
    )
