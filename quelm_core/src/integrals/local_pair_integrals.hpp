#pragma once
// The NDDO two-centre integrals of one atom pair in the pair's own frame (ẑ from A to B),
// before any turn into the molecular axes: they depend on the distance alone. A caller that
// needs them at many orientations of the same distance (the gradient's angular derivatives)
// turns the pair's 9 x 9 density blocks into the frame instead of turning every integral.
//
// Local orbitals s, pσ, pπ, pπ', dσ, dπ, dπ', dδ, dδ' (0–8), as in the frame of
// DOrbitalRotation3D (π along its x̂, π' along its ŷ). Local orbital pairs are numbered like
// molecular ones (orbital_pair_index), so a DiatomicPairIntegrals record holds them and any
// contraction written for molecular integrals applies unchanged.

#include "integrals/d_orbitals.hpp"
#include "integrals/diatomic_pair_integrals.hpp"
#include "integrals/multipoles.hpp"
#include "parameters/parameter_model.hpp"
#include "types/molecular_batch.hpp"

#include <array>
#include <cstddef>

namespace quelm {

// The local w, e1b and e2a (eV) of atoms atom_a > atom_b at distance r_angstrom > 0, exactly
// as the model builds the molecular ones (feathering, PM7's shell correction) before their
// rotation. Reuses the record's buffers; the record's atom and orbital fields are set too.
void compute_local_pair_integrals(const MolecularBatch& batch, const ParameterModel& model,
                                  std::size_t atom_a, std::size_t atom_b, const PairAtom& a,
                                  const PairAtom& b, double r_angstrom,
                                  DiatomicPairIntegrals& record);

// Generator of a tilt of the pair axis: when ẑ turns by a small angle δ towards x̂
// (direction 0, x̂ turning towards −ẑ) or towards ŷ (direction 1), each local orbital becomes
// φ_a + δ·Σ_b φ_b·g[b * 9 + a]. The matrix is antisymmetric, block-diagonal over the p and
// d shells, and the molecular-to-local rotation T of DOrbitalRotation3D turns into T·(1 + δ·g).
using LocalOrbitalGenerator = std::array<double, 81>;
const LocalOrbitalGenerator& local_tilt_generator(int direction);

} // namespace quelm
