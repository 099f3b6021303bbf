#pragma once
// Orthonormality of the localized orbitals. NDDO treats the AO basis as orthonormal, so
// overlaps of LMOs are dot products of their coefficients on common AOs.

#include "karvel/coefficient_floors.hpp"
#include "karvel/types.hpp"

#include <cstddef>
#include <vector>

namespace quelm {

// Symmetric (Löwdin) orthonormalisation Φ·S^−½ of the occupied LMOs, by Newton–Schulz
// steps Φ ← Φ·(3 − S)/2 over the sparse overlap (quadratic convergence: the LMOs stay
// nearly orthonormal between calls) until max|S − 1| ≤ floors.floor/1000 or after
// `max_steps` steps. The LMOs are trimmed first, and each step keeps the coefficients
// `floors` keeps as held ones.
void orthogonalize_occupied_lmos(std::size_t n_orbitals, std::vector<Lmo>& occupied,
                                 CoefficientFloors floors, std::size_t max_steps = 50);

// φ_a ← (1 − Σ_j |φ_j⟩⟨φ_j|)·φ_a, normalised, for every virtual LMO against the
// (orthonormal) occupied ones, keeping the coefficients `floors` keeps and leaving
// overlaps at or below 3 % of its floor, which together move no coupling above the
// rotation threshold. The rotations keep the two sets orthogonal only up to the coefficients they
// drop, and a virtual that carries occupied components couples to an occupied LMO
// through their occupied–occupied Fock elements, which no rotation can remove.
void project_out_occupied(std::size_t n_orbitals, const std::vector<Lmo>& occupied,
                          std::vector<Lmo>& virtual_lmos, CoefficientFloors floors);

} // namespace quelm
