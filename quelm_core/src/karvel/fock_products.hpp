#pragma once
// F·φ of LMOs, carried through the Jacobi rotations instead of recomputed.
//
// A rotation of the pair (i, a) maps (F·φ_i, F·φ_a) linearly to
// (m_ii·F·φ_i + m_ia·F·φ_a, m_ai·F·φ_i + m_aa·F·φ_a). The occupied product being swept is
// touched by every rotation of its partners, so it is kept dense with a lazy scale factor:
// its update costs only the atoms of F·φ_a. F·φ_a is rebuilt in a second buffer over its
// own atoms plus the atoms of F·φ_i large enough to pass the product floor.

#include "karvel/block_matrix.hpp"
#include "karvel/types.hpp"
#include "types/molecular_batch.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quelm {

// A vector over the AOs kept dense (n_orbitals entries) with the list of atoms whose
// block was written, so clearing and reading it costs only what was touched.
struct AtomScatter {
    std::vector<double> values;
    std::vector<std::uint8_t> touched_flag; // per atom
    std::vector<std::size_t> touched_atoms;

    void reset(const MolecularBatch& batch);
    void clear(const MolecularBatch& batch);
    void touch(std::size_t atom) {
        if (touched_flag[atom] == 0) {
            touched_flag[atom] = 1;
            touched_atoms.push_back(atom);
        }
    }
};

// F laid out for F·φ. Row b of the block matrix with every block transposed is column b
// (F is symmetric): for each neighbour A, the n_A x n_B block F_AB. F·φ over atom b's AOs
// then streams one contiguous array and writes each neighbour AO once, instead of
// revisiting the target once per AO of b. Each column lists its blocks by descending
// largest |entry|, so a product can stop at the first block too small to matter.
struct FockColumns {
    struct Block {
        std::uint32_t atom;   // the neighbour A
        std::uint32_t ao_end; // end of its AOs in the column's neighbour_aos
        double largest;       // max |F_AB|
    };
    std::vector<double> values;           // per atom, its column's blocks in turn
    std::vector<std::size_t> value_start; // per atom + 1, into values
    std::vector<std::size_t> block_start; // per atom + 1, into blocks
    std::vector<Block> blocks;
    std::vector<std::size_t> ao_start;        // per atom + 1, into neighbour_aos
    std::vector<std::uint32_t> neighbour_aos; // the AOs of each column's blocks in turn

    void assign(const MolecularBatch& batch, const BlockMatrix& fock);
};

// out := F·φ over the block pattern of F (out cleared first), leaving out the blocks F_AB
// whose every term |F_AB|·|φ_B| is below `negligible_term`. ao_atom: the atom of every AO.
void multiply_fock_lmo(const MolecularBatch& batch, const std::vector<std::size_t>& ao_atom,
                       const FockColumns& fock, const Lmo& lmo, AtomScatter& out,
                       double negligible_term = 0.0);

// F·φ of one LMO, kept between sweeps: the atoms whose block passed the floor and their
// AO blocks in turn.
struct AtomBlockVector {
    std::vector<std::uint32_t> atoms;
    std::vector<double> values;
};

// to := scale·from over the atoms whose block has an entry above floor (in magnitude).
void gather_blocks(const MolecularBatch& batch, const AtomScatter& from, double scale, double floor,
                   AtomBlockVector& to);

// F·φ of the occupied LMO being swept: the vector is scale·dense. block_max holds, for each
// touched atom, the largest |entry| of its block in `dense` (unscaled), so that rotations
// can find the atoms that matter without reading their blocks.
struct ScaledScatter {
    AtomScatter dense;
    std::vector<double> block_max; // per atom
    double scale = 1.0;

    void reset(const MolecularBatch& batch);
    // this := v (previous atoms cleared).
    void load(const MolecularBatch& batch, const AtomBlockVector& v);
    // Σ_μ c_μ·this_μ over the given AOs.
    double dot(const std::vector<std::size_t>& ao_indices, const std::vector<double>& coeffs) const;
    // out := this over the atoms whose block passes the floor.
    void store(const MolecularBatch& batch, double floor, AtomBlockVector& out) const;
};

// Per-atom membership marks that are cleared in O(1) by moving to a new generation.
struct AtomMarks {
    std::vector<std::uint32_t> generation_of; // per atom
    std::uint32_t generation = 0;

    void reset(std::size_t n_atoms);
    void next_generation();
    void mark(std::size_t atom) { generation_of[atom] = generation; }
    bool marked(std::size_t atom) const { return generation_of[atom] == generation; }
};

// New LMOs as combinations of the old ones: φ_i' = m_ii φ_i + m_ia φ_a,
// φ_a' = m_ai φ_i + m_aa φ_a. Their F·φ follow the same combination.
struct PairRotation {
    double m_ii = 1.0;
    double m_ia = 0.0;
    double m_ai = 0.0;
    double m_aa = 1.0;
};

// The products of a rotated pair: out := m_ai·g_i + m_aa·g_a, keeping the atom blocks with
// an entry above floor, and g_i := m_ii·g_i + m_ia·g_a. Costs one pass over g_a's atoms and
// one comparison per other atom of g_i (a pass over g_i when its scale is folded in).
// `marks` is scratch.
void rotate_products(const MolecularBatch& batch, const PairRotation& m, const AtomBlockVector& g_a,
                     double floor, AtomMarks& marks, ScaledScatter& g_i, AtomBlockVector& out);

} // namespace quelm
