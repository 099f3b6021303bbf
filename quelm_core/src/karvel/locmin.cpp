// Jacobi rotations between occupied and virtual LMOs.
//
// For a pair (i, a) the 2 x 2 Fock block [[F_ii, F_ia], [F_ia, F_aa]] is diagonalised by
// the angle θ = ½·atan(2F_ia/(F_ii − F_aa)); the denominator is held at or below −0.05 eV
// so that a pair whose occupied level lies above the virtual one still turns the right
// way and a near-degenerate pair cannot take a quarter turn.
//
// A sweep keeps F·φ of every LMO, computed once per Fock matrix and carried through the
// rotations linearly: each partner costs one dot product over the partner's AOs, and a
// rotation costs the atoms of F·φ_a and the AOs of the pair, never a matrix product.

#include "karvel/locmin.hpp"

#include "types/parallel_for.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quelm {

namespace {

constexpr double rotation_floor_ev = 1e-12;
// Pairs are rotated down to a tenth of the convergence threshold. Rotating only above it
// leaves thousands of couplings just below it, and each that a new density pushes back
// over the line moves the energy by ~F²/gap: summed over a large system that exceeds
// the energy tolerance for ever.
constexpr double rotation_fraction_of_tolerance = 0.1;
// While the largest coupling is still far above that, pairs are rotated only above this
// fraction of the previous sweep's largest: the small couplings of an early iteration
// change anyway with the next Fock matrix, and rotating them all took most of the sweep
// time. Near convergence the largest coupling is below jacobi_tol and the fraction falls
// under the tenth.
constexpr double rotation_fraction_of_largest = 0.03;
// F·φ entries of atoms whose block stays below this (eV) are not kept: they alter a
// coupling far less than any rotation threshold, and without the floor F·φ would spread
// over every atom within the Fock cutoff of every atom the LMO touches.
constexpr double fock_product_floor_ev = 1e-7;
// Terms F_AB·φ_B bounded by |F_AB|·|φ_B| below this (eV) are left out of F·φ: they are
// the far blocks of F met by an LMO's tail atoms, a third of a product's work, and
// together they move a coupling far less than any rotation threshold.
constexpr double negligible_product_term_ev = 0.1 * fock_product_floor_ev;
// LMOs per chunk of the threaded F·φ products: enough work to amortise the hand-out.
constexpr std::size_t products_chunk = 16;
constexpr double norm_floor = 1e-14;
constexpr double orthogonal_floor = 1e-12;
constexpr double max_denominator_ev = -0.05;

struct PairSums {
    double xx = 0.0;
    double yy = 0.0;
    double xy = 0.0;
};

// x·x, y·y and x·y in one merge of the two ascending AO lists.
PairSums pair_sums(const Lmo& x, const Lmo& y) {
    PairSums sums;
    std::size_t p = 0;
    std::size_t q = 0;
    while (p < x.ao_indices.size() && q < y.ao_indices.size()) {
        if (x.ao_indices[p] < y.ao_indices[q]) {
            sums.xx += x.coeffs[p] * x.coeffs[p];
            ++p;
        } else if (y.ao_indices[q] < x.ao_indices[p]) {
            sums.yy += y.coeffs[q] * y.coeffs[q];
            ++q;
        } else {
            sums.xx += x.coeffs[p] * x.coeffs[p];
            sums.yy += y.coeffs[q] * y.coeffs[q];
            sums.xy += x.coeffs[p++] * y.coeffs[q++];
        }
    }
    for (; p < x.ao_indices.size(); ++p)
        sums.xx += x.coeffs[p] * x.coeffs[p];
    for (; q < y.ao_indices.size(); ++q)
        sums.yy += y.coeffs[q] * y.coeffs[q];
    return sums;
}

// (cx·x + cy·y, dx·x + dy·y) over the union of their AO indices, written to the scratch
// buffers, which then trade places with the LMOs' own.
void combine_pair(Lmo& x, Lmo& y, double cx, double cy, double dx, double dy,
                  CoefficientFloors floors, PairScratch& scratch) {
    scratch.indices_x.clear();
    scratch.indices_y.clear();
    scratch.coeffs_x.clear();
    scratch.coeffs_y.clear();
    std::size_t p = 0;
    std::size_t q = 0;
    while (p < x.ao_indices.size() || q < y.ao_indices.size()) {
        double vx = 0.0;
        double vy = 0.0;
        bool in_x = false; // the AO was in x already
        bool in_y = false;
        std::size_t index = 0;
        if (q >= y.ao_indices.size() ||
            (p < x.ao_indices.size() && x.ao_indices[p] < y.ao_indices[q])) {
            index = x.ao_indices[p];
            vx = x.coeffs[p++];
            in_x = true;
        } else if (p >= x.ao_indices.size() || y.ao_indices[q] < x.ao_indices[p]) {
            index = y.ao_indices[q];
            vy = y.coeffs[q++];
            in_y = true;
        } else {
            index = x.ao_indices[p];
            vx = x.coeffs[p++];
            vy = y.coeffs[q++];
            in_x = in_y = true;
        }
        const double value_x = cx * vx + cy * vy;
        const double value_y = dx * vx + dy * vy;
        if (floors.keeps(value_x, in_x)) {
            scratch.indices_x.push_back(index);
            scratch.coeffs_x.push_back(value_x);
        }
        if (floors.keeps(value_y, in_y)) {
            scratch.indices_y.push_back(index);
            scratch.coeffs_y.push_back(value_y);
        }
    }
    x.ao_indices.swap(scratch.indices_x);
    x.coeffs.swap(scratch.coeffs_x);
    y.ao_indices.swap(scratch.indices_y);
    y.coeffs.swap(scratch.coeffs_y);
}

} // namespace

double dot_scatter(const Lmo& lmo, const AtomScatter& v) {
    double sum = 0.0;
    for (std::size_t k = 0; k < lmo.ao_indices.size(); ++k)
        sum += lmo.coeffs[k] * v.values[lmo.ao_indices[k]];
    return sum;
}

FockElements evaluate_fock_elements(const MolecularBatch& batch,
                                    const std::vector<std::size_t>& ao_atom, const Lmo& occupied,
                                    const Lmo& virtual_lmo, const BlockMatrix& fock) {
    AtomScatter product;
    product.reset(batch);
    FockColumns columns;
    columns.assign(batch, fock);
    FockElements elements;
    multiply_fock_lmo(batch, ao_atom, columns, occupied, product);
    elements.f_ii = dot_scatter(occupied, product);
    elements.f_ia = dot_scatter(virtual_lmo, product);
    multiply_fock_lmo(batch, ao_atom, columns, virtual_lmo, product);
    elements.f_aa = dot_scatter(virtual_lmo, product);
    return elements;
}

std::optional<PairRotation> rotate_lmo_pair(Lmo& occupied, Lmo& virtual_lmo, double f_ii,
                                            double f_aa, double f_ia, double damping,
                                            CoefficientFloors floors) {
    PairScratch scratch;
    return rotate_lmo_pair(occupied, virtual_lmo, f_ii, f_aa, f_ia, damping, floors, scratch);
}

std::optional<PairRotation> rotate_lmo_pair(Lmo& occupied, Lmo& virtual_lmo, double f_ii,
                                            double f_aa, double f_ia, double damping,
                                            CoefficientFloors floors, PairScratch& scratch) {
    if (std::abs(f_ia) < rotation_floor_ev)
        return std::nullopt;
    const double theta =
        0.5 * damping * std::atan(2.0 * f_ia / std::min(f_ii - f_aa, max_denominator_ev));
    const PairSums sums = pair_sums(occupied, virtual_lmo);
    double norm_i = std::sqrt(sums.xx);
    if (norm_i <= norm_floor)
        norm_i = 1.0; // left as it is, as the normalisation would divide by ~0
    const double overlap = sums.xy / norm_i; // φ̂_i·φ_a
    const double norm_a2 = sums.yy - overlap * overlap;
    if (norm_a2 < orthogonal_floor * orthogonal_floor)
        return std::nullopt;
    const double norm_a = std::sqrt(norm_a2);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // φ̂_i = φ_i/n_i, φ̃_a = (φ_a − o·φ̂_i)/n_a; φ_i' = c·φ̂_i + s·φ̃_a, φ_a' = c·φ̃_a − s·φ̂_i.
    PairRotation m;
    m.m_ii = c / norm_i - s * overlap / (norm_a * norm_i);
    m.m_ia = s / norm_a;
    m.m_ai = -c * overlap / (norm_a * norm_i) - s / norm_i;
    m.m_aa = c / norm_a;
    combine_pair(occupied, virtual_lmo, m.m_ii, m.m_ia, m.m_ai, m.m_aa, floors, scratch);
    return m;
}

std::size_t JacobiWorkspace::partner_group(std::size_t i, std::size_t p) const {
    const std::uint32_t* group = group_bounds(i);
    std::size_t g = 0;
    while (p >= group[g + 1])
        ++g;
    return g;
}

bool JacobiWorkspace::coupling_current(std::size_t i, std::size_t p) const {
    const std::uint64_t evaluated = group_evaluated[i * sweep_domain_count + partner_group(i, p)];
    return evaluated >= first_stamp_under_fock && occupied_turned[i] < evaluated &&
           virtual_turned[partners[i][p]] < evaluated;
}

namespace {

Coordinate lmo_centroid(const MolecularBatch& batch, const Lmo& lmo) {
    Coordinate sum{0.0, 0.0, 0.0};
    for (const std::size_t atom : lmo.atom_indices) {
        const Coordinate r = batch.position(atom);
        for (int axis = 0; axis < 3; ++axis)
            sum[axis] += r[axis];
    }
    const double count = std::max<double>(1.0, static_cast<double>(lmo.atom_indices.size()));
    return Coordinate{sum[0] / count, sum[1] / count, sum[2] / count};
}

// Domains are slices along the longest extent of the occupied centroids, each holding
// about as many occupied LMOs: neighbours stay in one domain, so most pairs are swept in
// list order within it. Returns the domain of every centroid.
std::vector<std::uint8_t> assign_sweep_domains(const std::vector<Coordinate>& centroids,
                                               std::size_t n_occupied) {
    std::vector<std::uint8_t> domain(centroids.size(), 0);
    if (n_occupied == 0)
        return domain;
    int axis = 0;
    double widest = -1.0;
    for (int k = 0; k < 3; ++k) {
        double low = centroids[0][k];
        double high = low;
        for (std::size_t i = 0; i < n_occupied; ++i) {
            low = std::min(low, centroids[i][k]);
            high = std::max(high, centroids[i][k]);
        }
        if (high - low > widest) {
            widest = high - low;
            axis = k;
        }
    }
    std::vector<double> along(n_occupied);
    for (std::size_t i = 0; i < n_occupied; ++i)
        along[i] = centroids[i][axis];
    std::sort(along.begin(), along.end());
    std::vector<double> bounds; // lower bound of domains 1 .. D−1
    for (std::size_t d = 1; d < sweep_domain_count; ++d)
        bounds.push_back(along[d * n_occupied / sweep_domain_count]);
    for (std::size_t k = 0; k < centroids.size(); ++k)
        domain[k] = static_cast<std::uint8_t>(
            std::upper_bound(bounds.begin(), bounds.end(), centroids[k][axis]) - bounds.begin());
    return domain;
}

} // namespace

JacobiWorkspace JacobiWorkspace::prepare(const MolecularBatch& batch,
                                         const std::vector<Lmo>& occupied,
                                         const std::vector<Lmo>& virtual_lmos,
                                         double cutoff_angstrom) {
    JacobiWorkspace workspace;
    workspace.ao_atom.resize(batch.n_orbitals);
    for (std::size_t atom = 0; atom < batch.n_atoms; ++atom) {
        for (std::size_t k = 0; k < batch.basis_types[atom]; ++k)
            workspace.ao_atom[batch.orbital_offsets[atom] + k] = atom;
    }
    workspace.sweep_scratch.resize(sweep_domain_count);
    for (SweepScratch& scratch : workspace.sweep_scratch) {
        scratch.swept_product.reset(batch);
        scratch.atom_marks.reset(batch.n_atoms);
    }

    // Centroids never move (atom_indices are fixed), so the pair lists hold for the run.
    std::vector<Coordinate> centroids;
    centroids.reserve(occupied.size() + virtual_lmos.size());
    for (const Lmo& lmo : occupied)
        centroids.push_back(lmo_centroid(batch, lmo));
    for (const Lmo& lmo : virtual_lmos)
        centroids.push_back(lmo_centroid(batch, lmo));
    const PointNeighbours near = find_point_neighbours(centroids, cutoff_angstrom);
    const std::size_t n_occ = occupied.size();
    const std::vector<std::uint8_t> domain = assign_sweep_domains(centroids, n_occ);
    workspace.occupied_domain.assign(domain.begin(),
                                     domain.begin() + static_cast<std::ptrdiff_t>(n_occ));

    std::vector<std::vector<std::uint32_t>> virtuals_on_atom(batch.n_atoms);
    for (std::size_t a = 0; a < virtual_lmos.size(); ++a) {
        for (const std::size_t atom : virtual_lmos[a].atom_indices)
            virtuals_on_atom[atom].push_back(static_cast<std::uint32_t>(a));
    }
    workspace.partners.resize(n_occ);
    workspace.partner_groups.assign(n_occ * (sweep_domain_count + 1), 0);
    workspace.couplings.resize(n_occ);
    workspace.group_evaluated.assign(n_occ * sweep_domain_count, 0);
    workspace.occupied_turned.assign(n_occ, 0);
    workspace.virtual_turned.assign(virtual_lmos.size(), 0);
    for (std::size_t i = 0; i < n_occ; ++i) {
        std::vector<std::uint32_t>& list = workspace.partners[i];
        for (std::size_t k = near.row_start[i]; k < near.row_start[i + 1]; ++k) {
            if (near.neighbours[k] >= n_occ)
                list.push_back(static_cast<std::uint32_t>(near.neighbours[k] - n_occ));
        }
        for (const std::size_t atom : occupied[i].atom_indices)
            list.insert(list.end(), virtuals_on_atom[atom].begin(), virtuals_on_atom[atom].end());
        const auto domain_of = [&](std::uint32_t a) { return domain[n_occ + a]; };
        std::sort(list.begin(), list.end(), [&](std::uint32_t x, std::uint32_t y) {
            return domain_of(x) != domain_of(y) ? domain_of(x) < domain_of(y) : x < y;
        });
        list.erase(std::unique(list.begin(), list.end()), list.end());
        list.shrink_to_fit();
        std::uint32_t* group = &workspace.partner_groups[i * (sweep_domain_count + 1)];
        for (std::size_t g = 1; g <= sweep_domain_count; ++g)
            group[g] = static_cast<std::uint32_t>(
                std::partition_point(list.begin(), list.end(),
                                     [&](std::uint32_t a) { return domain_of(a) < g; }) -
                list.begin());
        workspace.couplings[i].assign(list.size(), 0.0);
    }
    return workspace;
}

namespace {

// F·φ and ⟨φ|F|φ⟩ of every LMO; `with_product(k, F·φ_k)` sees each product while it is
// still dense.
template <typename WithProduct>
void compute_products(const MolecularBatch& batch, const std::vector<Lmo>& lmos,
                      JacobiWorkspace& workspace, std::vector<AtomBlockVector>& products,
                      std::vector<double>& energies, WithProduct with_product) {
    products.resize(lmos.size());
    energies.resize(lmos.size());
    const std::size_t workers = parallel_workers(lmos.size(), products_chunk);
    while (workspace.product_scratch.size() < workers) {
        workspace.product_scratch.emplace_back();
        workspace.product_scratch.back().reset(batch);
    }
    parallel_for(lmos.size(), products_chunk,
                 [&](std::size_t begin, std::size_t end, std::size_t worker) {
                     AtomScatter& scratch = workspace.product_scratch[worker];
                     for (std::size_t k = begin; k < end; ++k) {
                         multiply_fock_lmo(batch, workspace.ao_atom, workspace.fock_columns,
                                           lmos[k], scratch, negligible_product_term_ev);
                         energies[k] = dot_scatter(lmos[k], scratch);
                         gather_blocks(batch, scratch, 1.0, fock_product_floor_ev, products[k]);
                         with_product(k, scratch);
                     }
                 });
}

// Products of every LMO with a new F, and the coupling of every pair under it. The
// couplings are evaluated here, on threads, as if by a visit of every occupied LMO before
// the sweep: the sweep then evaluates anew only those of pairs that turned since.
void start_fock_matrix(const MolecularBatch& batch, const std::vector<Lmo>& occupied,
                       const std::vector<Lmo>& virtual_lmos, const BlockMatrix& fock,
                       JacobiWorkspace& workspace) {
    workspace.fock_columns.assign(batch, fock);
    compute_products(batch, virtual_lmos, workspace, workspace.fock_times_virtual,
                     workspace.virtual_energies, [](std::size_t, const AtomScatter&) {});
    compute_products(batch, occupied, workspace, workspace.fock_times_occupied,
                     workspace.occupied_energies, [&](std::size_t i, const AtomScatter& g_i) {
                         const std::vector<std::uint32_t>& partners = workspace.partners[i];
                         for (std::size_t p = 0; p < partners.size(); ++p)
                             workspace.couplings[i][p] =
                                 dot_scatter(virtual_lmos[partners[p]], g_i);
                     });
    const std::uint64_t stamp = ++workspace.stamps;
    std::fill(workspace.group_evaluated.begin(), workspace.group_evaluated.end(), stamp);
    workspace.first_stamp_under_fock = stamp;
    workspace.products_current = true;
}

} // namespace

namespace {

// Visit of occupied LMO i to the partners of one group, under `stamp`: every coupling that
// is not current is evaluated, and each above the threshold is rotated away.
void visit_partner_group(const MolecularBatch& batch, std::size_t i, std::size_t group,
                         std::uint64_t stamp, double rotation_threshold, std::vector<Lmo>& occupied,
                         std::vector<Lmo>& virtual_lmos, const KarvelOptions& options,
                         JacobiWorkspace& workspace, SweepScratch& scratch, SweepOutcome& outcome) {
    const std::uint32_t* bounds = workspace.group_bounds(i);
    if (bounds[group] == bounds[group + 1])
        return;
    Lmo& phi_i = occupied[i];
    std::uint64_t& evaluated = workspace.group_evaluated[i * sweep_domain_count + group];
    // φ_i and F as when the stored couplings were evaluated; a partner that turned since
    // then needs its coupling anew.
    bool stored_current =
        evaluated >= workspace.first_stamp_under_fock && workspace.occupied_turned[i] < evaluated;
    const std::uint64_t last_evaluated = evaluated;
    // F·φ_i is loaded only for a coupling to evaluate or a rotation: a visit that finds
    // every coupling current and small costs no pass over it.
    ScaledScatter& g_i = scratch.swept_product;
    bool loaded = false;
    const auto load_product = [&] {
        if (!loaded)
            g_i.load(batch, workspace.fock_times_occupied[i]);
        loaded = true;
    };
    double& f_ii = workspace.occupied_energies[i];
    bool rotated = false;
    const std::vector<std::uint32_t>& partners = workspace.partners[i];
    std::vector<double>& couplings = workspace.couplings[i];
    for (std::size_t p = bounds[group]; p < bounds[group + 1]; ++p) {
        const std::uint32_t a = partners[p];
        Lmo& phi_a = virtual_lmos[a];
        double& f_ia = couplings[p];
        if (!stored_current || workspace.virtual_turned[a] >= last_evaluated) {
            load_product();
            f_ia = g_i.dot(phi_a.ao_indices, phi_a.coeffs);
        }
        outcome.largest_coupling_ev = std::max(outcome.largest_coupling_ev, std::abs(f_ia));
        if (!(std::abs(f_ia) > rotation_threshold))
            continue;
        ++outcome.rotations;
        double& f_aa = workspace.virtual_energies[a];
        const auto m = rotate_lmo_pair(phi_i, phi_a, f_ii, f_aa, f_ia, options.damping,
                                       workspace.floors, scratch.pair_scratch);
        if (!m)
            continue;
        rotated = true;
        stored_current = false;
        workspace.virtual_turned[a] = stamp;
        // F·φ and ⟨φ|F|φ⟩ follow the rotation; F·φ_a' is built in the spare buffer, which
        // then takes its place.
        AtomBlockVector& g_a = workspace.fock_times_virtual[a];
        load_product();
        rotate_products(batch, *m, g_a, fock_product_floor_ev, scratch.atom_marks, g_i,
                        scratch.next_product);
        std::swap(g_a, scratch.next_product);
        const double new_ii =
            m->m_ii * m->m_ii * f_ii + 2.0 * m->m_ii * m->m_ia * f_ia + m->m_ia * m->m_ia * f_aa;
        const double new_aa =
            m->m_ai * m->m_ai * f_ii + 2.0 * m->m_ai * m->m_aa * f_ia + m->m_aa * m->m_aa * f_aa;
        f_ii = new_ii;
        f_aa = new_aa;
    }
    if (rotated) {
        g_i.store(batch, fock_product_floor_ev, workspace.fock_times_occupied[i]);
        workspace.occupied_turned[i] = stamp;
    }
    evaluated = stamp;
}

} // namespace

SweepOutcome execute_jacobi_sweep(const MolecularBatch& batch, std::vector<Lmo>& occupied,
                                  std::vector<Lmo>& virtual_lmos, const BlockMatrix& fock,
                                  const KarvelOptions& options, JacobiWorkspace& workspace) {
    if (!workspace.products_current)
        start_fock_matrix(batch, occupied, virtual_lmos, fock, workspace);
    const double rotation_threshold =
        std::max(rotation_fraction_of_tolerance * options.jacobi_tol,
                 rotation_fraction_of_largest * workspace.previous_largest_coupling);
    const std::size_t n_occ = occupied.size();
    std::array<SweepOutcome, sweep_domain_count> outcomes{};
    // In round r domain d sweeps its occupied LMOs against the virtuals of domain d + r: no
    // two domains of a round share an LMO, and each LMO is touched by one domain at a time
    // in list order, so stamps base + r·n + i + 1 grow along every LMO's history.
    const std::uint64_t base = workspace.stamps;
    for (std::size_t round = 0; round < sweep_domain_count; ++round) {
        parallel_for(sweep_domain_count, 1, [&](std::size_t begin, std::size_t end, std::size_t) {
            for (std::size_t d = begin; d < end; ++d) {
                const std::size_t group = (d + round) % sweep_domain_count;
                for (std::size_t i = 0; i < n_occ; ++i) {
                    if (workspace.occupied_domain[i] != d)
                        continue;
                    visit_partner_group(batch, i, group, base + round * n_occ + i + 1,
                                        rotation_threshold, occupied, virtual_lmos, options,
                                        workspace, workspace.sweep_scratch[d], outcomes[d]);
                }
            }
        });
    }
    workspace.stamps = base + sweep_domain_count * n_occ;
    SweepOutcome outcome;
    for (const SweepOutcome& part : outcomes) {
        outcome.rotations += part.rotations;
        outcome.largest_coupling_ev =
            std::max(outcome.largest_coupling_ev, part.largest_coupling_ev);
    }
    workspace.previous_largest_coupling = outcome.largest_coupling_ev;
    return outcome;
}

} // namespace quelm
