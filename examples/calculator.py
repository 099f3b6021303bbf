"""One QuelmCalculator for several computations on formaldehyde: AM1 in water (COSMO)."""

import quelm_py

atomic_numbers = [6, 8, 1, 1]
coordinates = [[0.0, 0.0, 0.0], [0.0, 0.0, 1.21], [0.0, 0.94, -0.59], [0.0, -0.94, -0.59]]  # Å

calculator = quelm_py.QuelmCalculator(method="AM1", cosmo_eps=78.4)
solvated = calculator.calculate(atomic_numbers, coordinates)
calculator.cosmo_eps = None
gas = calculator.calculate(atomic_numbers, coordinates)
print(
    f"Heat of formation, gas / water  {gas.heat_of_formation_kcal:8.2f} / "
    f"{solvated.heat_of_formation_kcal:.2f} kcal/mol"
)

# The geometry drivers use the calculator's method and surface (full NDDO).
optimized = calculator.optimize(atomic_numbers, coordinates, max_cycles=50)
vibrations = calculator.frequencies(atomic_numbers, optimized.coordinates)
print(f"Optimised in {optimized.cycles} cycles, converged={optimized.converged}")
frequencies = " ".join(f"{value:.0f}" for value in vibrations.vibrational_frequencies_cm1)
print(f"Frequencies (cm-1): {frequencies}")
print(f"Zero-point energy   {vibrations.zpve_kcal_mol:.2f} kcal/mol")
