"""Transition state of the HCN ⇌ HNC isomerisation by eigenvector following (PM6, NDDO)."""

import math

import quelm_py

atomic_numbers = [6, 7, 1]
guess = [  # Å: the H bridging C and N, a rough guess of the saddle
    [0.00, 0.00, 0.00],
    [1.18, 0.00, 0.00],
    [0.50, 1.05, 0.00],
]

ts = quelm_py.transition_state(atomic_numbers, guess, use_nddo=True)

carbon, nitrogen, hydrogen = ts.coordinates
print(f"Converged           {ts.converged} after {ts.cycles} cycles")
print(f"Heat of formation   {ts.final_heat_of_formation_kcal:.3f} kcal/mol")
print(
    f"Negative curvature  {ts.ts_mode_eigenvalue:.2f} kcal/(mol·Å²) along mode {ts.ts_mode_index}"
)
print(f"Gradient RMS / max  {ts.final_grad_rms:.4f} / {ts.final_grad_max:.4f} kcal/(mol·Å)")
print(
    f"C–N / C–H / N–H     {math.dist(carbon, nitrogen):.4f} / {math.dist(carbon, hydrogen):.4f} / "
    f"{math.dist(nitrogen, hydrogen):.4f} Å"
)
