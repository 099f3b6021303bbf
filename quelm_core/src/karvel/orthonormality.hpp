#pragma once
// Orthonormality of the localized orbitals. NDDO treats the AO basis as orthonormal, so
// overlaps of LMOs are dot products of their coefficients on common AOs.

#include "karvel/types.hpp"

#include <cstddef>
#include <vector>

namespace quelm {

// Symmetric (Löwdin) orthonormalisation Φ·S^−½ of the occupied LMOs, by Newton–Schulz
// steps Φ ← Φ·(3 − S)/2 over the sparse overlap (quadratic convergence: the LMOs stay
// nearly orthonormal between calls) until max|S − 1| ≤ coefficient_floor/100 or after
// `max_steps` steps; then the coefficients of magnitude up to `coefficient_floor` are
// dropped, which keeps the LMOs local (the tails they cut are far below the SCF
// tolerances).
void orthogonalize_occupied_lmos(std::size_t n_orbitals, std::vector<Lmo>& occupied,
                                 double coefficient_floor, std::size_t max_steps = 50);

// φ_a ← (1 − Σ_j |φ_j⟩⟨φ_j|)·φ_a, normalised, for every virtual LMO against the
// (orthonormal) occupied ones; coefficients up to `coefficient_floor` are dropped. The
// rotations keep the two sets orthogonal only up to the coefficients they drop, and a
// virtual that carries occupied components couples to an occupied LMO through their
// occupied–occupied Fock elements, which no rotation can remove.
void project_out_occupied(std::size_t n_orbitals, const std::vector<Lmo>& occupied,
                          std::vector<Lmo>& virtual_lmos, double coefficient_floor);

} // namespace quelm
