"""Intrinsic reaction coordinate from the HCN ⇌ HNC saddle down to both minima (PM6)."""

import math

import quelm_py

atomic_numbers = [6, 7, 1]
saddle = [  # Å: the transition state that examples/transition_state.py finds
    [0.0058, -0.0530, 0.0000],
    [1.2071, -0.0884, 0.0000],
    [0.4671, 1.1915, 0.0000],
]

path = quelm_py.irc(atomic_numbers, saddle, max_points=60, step_size=0.1, use_nddo=True)

print("s (amu^½·Å)   ΔHf (kcal/mol)   C–H (Å)   N–H (Å)")
last = len(path.points) - 1
for i, point in enumerate(path.points):
    if (i - path.ts_point_index) % 4 != 0 and i not in (0, last):
        continue
    carbon, nitrogen, hydrogen = point.coordinates
    print(
        f"{point.path_coordinate:11.2f}   {point.heat_of_formation_kcal:14.3f}   "
        f"{math.dist(carbon, hydrogen):7.3f}   {math.dist(nitrogen, hydrogen):7.3f}"
    )
print(f"{len(path.points)} points, the saddle at index {path.ts_point_index}")
print(f"Both branches reached a minimum: {path.forward_converged and path.reverse_converged}")
