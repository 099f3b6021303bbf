"""Simulated UV-Vis absorption spectrum of all-trans hexatriene (PM6 CI, 4 active orbitals)."""

import quelm_py

atomic_numbers = [6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1]
coordinates = [  # Å: planar, C=C 1.34 Å, C–C 1.46 Å, C–H 1.09 Å, angles 120°
    [0.0000, 0.0000, 0.0000],
    [1.1605, 0.6700, 0.0000],
    [2.4249, -0.0600, 0.0000],
    [3.5853, 0.6100, 0.0000],
    [4.8497, -0.1200, 0.0000],
    [6.0102, 0.5500, 0.0000],
    [-0.9440, 0.5450, 0.0000],
    [0.0000, -1.0900, 0.0000],
    [1.1605, 1.7600, 0.0000],
    [2.4249, -1.1500, 0.0000],
    [3.5853, 1.7000, 0.0000],
    [4.8497, -1.2100, 0.0000],
    [6.9542, 0.0050, 0.0000],
    [6.0102, 1.6400, 0.0000],
]

# Gaussian bands of 20 nm full width at half maximum on a 1 nm grid.
spectrum = quelm_py.uv_vis_spectrum(
    atomic_numbers, coordinates, active_orbitals=4, min_wavelength_nm=150.0, max_wavelength_nm=400.0
)

print(f"λmax {spectrum.lambda_max_nm:.0f} nm, εmax {spectrum.epsilon_max:.0f} L/(mol·cm)")
print(" λ (nm)   ε (L/(mol·cm))")
for wavelength, epsilon in zip(spectrum.wavelengths_nm, spectrum.extinction_coefficients):
    if wavelength % 25 == 0:
        print(f"{wavelength:7.0f} {epsilon:14.0f}")
