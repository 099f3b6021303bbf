"""Linear-scaling SCF of acetaldehyde over localized molecular orbitals (KARVEL, PM6)."""

import quelm_py

atomic_numbers = [6, 6, 8, 1, 1, 1, 1]
coordinates = [  # Å
    [-0.6464, 0.0144, 0.0737],
    [0.8414, -0.0123, -0.0951],
    [1.4806, -1.0396, -0.2960],
    [-1.0831, 0.6457, -0.7036],
    [-0.8873, 0.4230, 1.0578],
    [-1.0514, -0.9971, -0.0092],
    [1.3463, 0.9660, -0.0275],
]

result = quelm_py.karvel(atomic_numbers, coordinates, method="PM6", cutoff_distance=8.5)

print(f"Converged           {result.converged} in {result.iterations} iterations")
print(f"Total energy        {result.total_energy_ev:.6f} eV")
print(f"Heat of formation   {result.heat_of_formation_kcal:.3f} kcal/mol")
symbols = {1: "H", 6: "C", 8: "O"}
print("Occupied localized orbitals:")
for lmo in result.lmos:
    if lmo.is_occupied:
        atoms = "–".join(f"{symbols[atomic_numbers[i]]}{i + 1}" for i in lmo.atom_indices)
        print(f"  {lmo.lmo_type:13s} {atoms}")
