"""Two-ended SADDLE search between HCN and HNC, refined by eigenvector following (PM6)."""

import quelm_py

atomic_numbers = [6, 7, 1]
hcn = [[0.0, 0.0, 0.0], [1.16, 0.0, 0.0], [-1.07, 0.05, 0.0]]  # Å, slightly bent
hnc = [[0.0, 0.0, 0.0], [1.17, 0.0, 0.0], [2.17, 0.05, 0.0]]  # Å, bent the same way

result = quelm_py.saddle(atomic_numbers, hcn, hnc, method="PM6", refine_with_ts=True)

print(f"Endpoints met       {result.converged} after {result.num_cycles} cycles")
print(f"ΔHf at the saddle   {result.transition_state_heat_of_formation_kcal:.3f} kcal/mol")
print(f"Barrier HCN → HNC   {result.barrier_forward_kcal:.2f} kcal/mol")
print(f"Barrier HNC → HCN   {result.barrier_reverse_kcal:.2f} kcal/mol")
if result.ts_refinement is not None:
    print(
        f"Refinement          converged={result.ts_refinement.converged}, "
        f"mode eigenvalue {result.ts_refinement.ts_mode_eigenvalue:.2f} kcal/(mol·Å²)"
    )
