/*
 * Lays out the Fock matrix for products F·φ of LMOs and carries those products through pair
 * rotations. FockColumns::assign turns each row of the block matrix into a column of transposed
 * blocks, sorted by their largest entry. multiply_fock_lmo streams those columns into an
 * AtomScatter, a dense vector that lists its touched atoms so that clearing it costs only those
 * atoms. gather_blocks thins a scatter into an AtomBlockVector. ScaledScatter holds the swept
 * product as scale·dense, and rotate_products updates it and builds the partner's product in one
 * pass. Each scatter must be reset for the batch before clear, touch or load, because those index
 * per-atom arrays sized by reset.
 */
#include "karvel/fock_products.hpp"

#include <algorithm>
#include <cmath>

namespace quelm {

namespace {

// The lazy scale of the swept product shrinks by cos θ (and the normalisations) at every
// rotation; it is folded into the values before it leaves this range, so neither the
// scale nor the increments divided by it lose precision.
constexpr double min_lazy_scale = 1e-3;
constexpr double max_lazy_scale = 1e3;

// Returns 0 for n = 0, so an empty block never passes a positive floor.
double largest_magnitude(const double* v, std::size_t n) {
    double largest = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        largest = std::max(largest, std::abs(v[k]));
    return largest;
}

// out[aos[m]] += Σ_ν column[m][ν]·φ_ν for the N AOs of one atom.
template <std::size_t N>
void add_column_product(const double* column, const std::uint32_t* aos, std::size_t n_aos,
                        const double* phi, double* out) {
    // column holds n_aos rows of N entries, one row per neighbour AO in the order of aos. Because
    // n_aos always ends at some block's ao_end, the product uses only the leading, largest blocks.
    for (std::size_t m = 0; m < n_aos; ++m) {
        double sum = 0.0;
        for (std::size_t nu = 0; nu < N; ++nu)
            sum += column[m * N + nu] * phi[nu];
        out[aos[m]] += sum;
    }
}

} // namespace

// Each column block has as many entries as the row block it transposes. Column b therefore fills
// exactly row b's span of fock.values, starting at block_offset[first], and value_start[b] is that
// offset.
void FockColumns::assign(const MolecularBatch& batch, const BlockMatrix& fock) {
    const AtomPairPattern& pattern = *fock.pattern;
    values.resize(fock.values.size());
    value_start.assign(batch.n_atoms + 1, 0);
    block_start.assign(batch.n_atoms + 1, 0);
    blocks.clear();
    ao_start.assign(batch.n_atoms + 1, 0);
    neighbour_aos.clear();
    std::vector<Block> row;
    std::vector<std::size_t> order;
    for (std::size_t b = 0; b < batch.n_atoms; ++b) {
        const std::size_t n_b = batch.basis_types[b];
        const std::size_t first = pattern.row_start[b];
        const std::size_t count = pattern.row_start[b + 1] - first;
        row.clear();
        order.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t a = pattern.neighbours[first + k];
            order[k] = k;
            // ao_end stays 0 here and is set once the block's place in the sorted order is known.
            row.push_back({static_cast<std::uint32_t>(a), 0,
                           largest_magnitude(fock.block(first + k), batch.basis_types[a] * n_b)});
        }
        // Ties keep the pattern's order, so the layout does not depend on the sort.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return row[x].largest > row[y].largest;
        });
        // column_block advances by n_a·n_b per block, so the reordered blocks stay within row b's
        // span.
        double* column_block = values.data() + pattern.block_offset[first];
        for (std::size_t k = 0; k < count; ++k) {
            Block block = row[order[k]];
            const std::size_t a = block.atom;
            const std::size_t n_a = batch.basis_types[a];
            const double* row_block = fock.block(first + order[k]); // F_BA, n_b x n_a
            for (std::size_t nu = 0; nu < n_b; ++nu) {
                for (std::size_t mu = 0; mu < n_a; ++mu)
                    column_block[mu * n_b + nu] = row_block[nu * n_a + mu];
            }
            column_block += n_a * n_b;
            for (std::size_t mu = 0; mu < n_a; ++mu)
                neighbour_aos.push_back(static_cast<std::uint32_t>(batch.orbital_offsets[a] + mu));
            // ao_end counts from ao_start[b]. For sorted blocks of 4 and then 1 AOs it is 4 and
            // then 5, so a product that stops after some block reads n_aos directly.
            block.ao_end = static_cast<std::uint32_t>(neighbour_aos.size() - ao_start[b]);
            blocks.push_back(block);
        }
        ao_start[b + 1] = neighbour_aos.size();
        block_start[b + 1] = blocks.size();
        value_start[b] = pattern.block_offset[first];
    }
    value_start[batch.n_atoms] = values.size();
}

void multiply_fock_lmo(const MolecularBatch& batch, const std::vector<std::size_t>& ao_atom,
                       const FockColumns& fock, const Lmo& lmo, AtomScatter& out,
                       double negligible_term) {
    out.clear(batch);
    std::size_t p = 0;
    while (p < lmo.ao_indices.size()) {
        // One run of AOs on atom b: (F·φ)_A += F_AB·φ_B for every neighbour A of b whose
        // block can add a term above negligible_term.
        const std::size_t b = ao_atom[lmo.ao_indices[p]];
        const std::size_t first_b = batch.orbital_offsets[b];
        const std::size_t n_b = batch.basis_types[b];
        // Zero-filled, so an AO of b that the LMO lacks adds nothing; 9 is the spd block size used
        // below.
        double phi_b[9] = {};
        double largest_phi = 0.0;
        // Gathers one run of consecutive AO indices on atom b; a later run on the same atom is
        // handled as a separate pass.
        for (; p < lmo.ao_indices.size() && ao_atom[lmo.ao_indices[p]] == b; ++p) {
            phi_b[lmo.ao_indices[p] - first_b] = lmo.coeffs[p];
            largest_phi = std::max(largest_phi, std::abs(lmo.coeffs[p]));
        }
        const FockColumns::Block* block = fock.blocks.data() + fock.block_start[b];
        const FockColumns::Block* blocks_end = fock.blocks.data() + fock.block_start[b + 1];
        std::size_t n_aos = 0;
        // Blocks descend by largest, so the first block whose bound falls below negligible_term
        // ends the loop, since every later bound is smaller. For example, with largest_phi 0.01
        // and negligible_term 1e-8, blocks below 1e-6 are dropped. With the default of 0, every
        // block is used.
        for (; block < blocks_end && !(block->largest * largest_phi < negligible_term); ++block) {
            out.touch(block->atom);
            n_aos = block->ao_end;
        }
        const double* column = fock.values.data() + fock.value_start[b];
        const std::uint32_t* aos = fock.neighbour_aos.data() + fock.ao_start[b];
        double* target = out.values.data();
        // Any basis size other than 1 or 4 takes the 9-AO kernel.
        switch (n_b) {
        case 1:
            add_column_product<1>(column, aos, n_aos, phi_b, target);
            break;
        case 4:
            add_column_product<4>(column, aos, n_aos, phi_b, target);
            break;
        default: // spd
            add_column_product<9>(column, aos, n_aos, phi_b, target);
            break;
        }
    }
}

void AtomScatter::reset(const MolecularBatch& batch) {
    // After reset every value is zero; clear keeps this true by zeroing only the touched blocks,
    // which is all that was written.
    values.assign(batch.n_orbitals, 0.0);
    touched_flag.assign(batch.n_atoms, 0);
    touched_atoms.clear();
}

void AtomScatter::clear(const MolecularBatch& batch) {
    for (const std::size_t atom : touched_atoms) {
        const std::size_t first = batch.orbital_offsets[atom];
        std::fill_n(values.begin() + static_cast<std::ptrdiff_t>(first), batch.basis_types[atom],
                    0.0);
        touched_flag[atom] = 0;
    }
    touched_atoms.clear();
}

void gather_blocks(const MolecularBatch& batch, const AtomScatter& from, double scale, double floor,
                   AtomBlockVector& to) {
    to.atoms.clear();
    to.values.clear();
    for (const std::size_t atom : from.touched_atoms) {
        const double* v = from.values.data() + batch.orbital_offsets[atom];
        const std::size_t n = batch.basis_types[atom];
        // The scale is applied before the comparison, and a block exactly at the floor is dropped.
        // For example, scale 1e-3 with largest 1e-4 gives 1e-7, which is not above a floor of
        // 1e-7.
        if (!(std::abs(scale) * largest_magnitude(v, n) > floor))
            continue;
        to.atoms.push_back(static_cast<std::uint32_t>(atom));
        for (std::size_t k = 0; k < n; ++k)
            to.values.push_back(scale * v[k]);
    }
}

void ScaledScatter::reset(const MolecularBatch& batch) {
    dense.reset(batch);
    block_max.assign(batch.n_atoms, 0.0);
    scale = 1.0;
}

void ScaledScatter::load(const MolecularBatch& batch, const AtomBlockVector& v) {
    dense.clear(batch);
    // The loaded values are true values, so the scale returns to 1. block_max is set only for v's
    // atoms, and those are now the only touched ones.
    scale = 1.0;
    std::size_t p = 0;
    for (const std::uint32_t atom : v.atoms) {
        dense.touch(atom);
        const std::size_t n = batch.basis_types[atom];
        const double* from = v.values.data() + p;
        std::copy_n(from, n, dense.values.data() + batch.orbital_offsets[atom]);
        block_max[atom] = largest_magnitude(from, n);
        p += n;
    }
}

double ScaledScatter::dot(const std::vector<std::size_t>& ao_indices,
                          const std::vector<double>& coeffs) const {
    double sum = 0.0;
    for (std::size_t k = 0; k < ao_indices.size(); ++k)
        sum += coeffs[k] * dense.values[ao_indices[k]];
    // dense holds the true values divided by scale, so the scale is applied once to the sum.
    return scale * sum;
}

void ScaledScatter::store(const MolecularBatch& batch, double floor, AtomBlockVector& out) const {
    gather_blocks(batch, dense, scale, floor, out);
}

void AtomMarks::reset(std::size_t n_atoms) {
    generation_of.assign(n_atoms, 0);
    generation = 0;
}

void AtomMarks::next_generation() {
    if (++generation == 0) { // wrapped: old marks could alias the new generation
        std::fill(generation_of.begin(), generation_of.end(), 0);
        generation = 1;
    }
}

void rotate_products(const MolecularBatch& batch, const PairRotation& m, const AtomBlockVector& g_a,
                     double floor, AtomMarks& marks, ScaledScatter& g_i, AtomBlockVector& out) {
    out.atoms.clear();
    out.values.clear();
    marks.next_generation();
    // Multiplying by the scale turns dense values into true ones: from_i·gi[k] is m_ai·g_i.
    const double from_i = m.m_ai * g_i.scale;
    // g_i's values become keep·v + add·g_a: with a lazy scale only g_a's atoms change.
    double next_scale = g_i.scale * m.m_ii;
    // Outside [1e-3, 1e3] the new scale is folded into the values instead. For example, scale
    // 0.002 and m_ii 0.4 give 0.0008, so keep = 0.0008, the scale becomes 1 and add = m_ia.
    // Otherwise keep = 1 and add = m_ia/next_scale, so next_scale·(gi + add·ga) = scale·m_ii·gi +
    // m_ia·ga.
    const bool fold =
        !(std::abs(next_scale) >= min_lazy_scale && std::abs(next_scale) <= max_lazy_scale);
    const double keep = fold ? next_scale : 1.0;
    if (fold)
        next_scale = 1.0;
    const double add = m.m_ia / next_scale;
    double* dense = g_i.dense.values.data();
    std::size_t p = 0;
    for (const std::uint32_t atom : g_a.atoms) {
        marks.mark(atom);
        g_i.dense.touch(atom); // an untouched block is zero: the scatter is cleared atom by atom
        const std::size_t n = batch.basis_types[atom];
        double* gi = dense + batch.orbital_offsets[atom];
        const std::size_t start = out.values.size();
        double largest_out = 0.0;
        double largest_i = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double ga = g_a.values[p + k];
            const double value = m.m_aa * ga + from_i * gi[k];
            largest_out = std::max(largest_out, std::abs(value));
            out.values.push_back(value);
            gi[k] = keep * gi[k] + add * ga;
            largest_i = std::max(largest_i, std::abs(gi[k]));
        }
        g_i.block_max[atom] = largest_i;
        if (largest_out > floor)
            out.atoms.push_back(atom);
        else
            out.values.resize(start);
        p += n;
    }
    // The other atoms of g_i still hold their old values: their block of out is from_i·g_i,
    // kept when its largest entry passes the floor.
    const double threshold = floor / std::abs(from_i);
    for (const std::size_t atom : g_i.dense.touched_atoms) {
        // Marked atoms belong to g_a and were already written above.
        if (!(g_i.block_max[atom] > threshold) || marks.marked(atom))
            continue;
        const double* gi = dense + batch.orbital_offsets[atom];
        out.atoms.push_back(static_cast<std::uint32_t>(atom));
        for (std::size_t k = 0; k < batch.basis_types[atom]; ++k)
            out.values.push_back(from_i * gi[k]);
    }
    if (fold) {
        for (const std::size_t atom : g_i.dense.touched_atoms) {
            if (marks.marked(atom))
                continue;
            double* gi = dense + batch.orbital_offsets[atom];
            for (std::size_t k = 0; k < batch.basis_types[atom]; ++k)
                gi[k] *= keep;
            g_i.block_max[atom] *= std::abs(keep);
        }
    }
    g_i.scale = next_scale;
}

} // namespace quelm
