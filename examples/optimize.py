"""Geometry optimisation of water with PM6 on the NDDO surface, from a stretched start."""

import math

import quelm_py

atomic_numbers = [8, 1, 1]
coordinates = [  # Å: O–H 1.05 Å, H–O–H 120°
    [0.0000, 0.0000, 0.0000],
    [0.0000, 0.9093, -0.5250],
    [0.0000, -0.9093, -0.5250],
]

# use_nddo=True: minimise on the surface calculate() reports (the default is the simplified one).
run = quelm_py.optimize(atomic_numbers, coordinates, method="PM6", use_nddo=True)

oxygen, h1, h2 = run.coordinates
r1, r2, r12 = math.dist(oxygen, h1), math.dist(oxygen, h2), math.dist(h1, h2)
angle = math.degrees(math.acos((r1**2 + r2**2 - r12**2) / (2 * r1 * r2)))
print(f"Converged           {run.converged} after {run.cycles} L-BFGS cycles")
print(f"Energy              {run.initial_energy_ev:.4f} -> {run.final_energy_ev:.4f} eV")
print(f"Heat of formation   {run.final_heat_of_formation_kcal:.3f} kcal/mol")
print(f"Gradient RMS / max  {run.final_grad_rms:.3f} / {run.final_grad_max:.3f} kcal/(mol·Å)")
print(f"O–H                 {r1:.4f} Å, {r2:.4f} Å")
print(f"H–O–H               {angle:.2f}°")
