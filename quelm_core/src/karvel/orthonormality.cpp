// Orthonormality of the LMO sets: symmetric orthonormalisation of the occupied LMOs and
// projection of the occupied space out of the virtual ones. Both go through an AO-major
// index of the occupied LMOs, so an LMO meets only those that share an AO with it, and
// both work one LMO at a time on threads.

#include "karvel/orthonormality.hpp"

#include "types/parallel_for.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quelm {

namespace {

// LMOs per chunk of the threaded overlap sweeps.
constexpr std::size_t lmo_chunk = 16;

// Overlaps of a virtual with occupied LMOs that the projection leaves, as a fraction of
// the coefficient floor. Each moves the virtual's couplings by s·F_ji, and a virtual
// overlaps some hundreds of occupied LMOs: left up to the held floor, their sum reached
// the rotation threshold and large alkanes took more iterations. Removing every overlap
// down to a hundredth of the floor took most of the projection's time.
constexpr double projection_overlap_fraction = 0.03;

// Terms of the projection's corrections (multiples of occupied LMOs added to a virtual) are
// added only above this fraction of the held floor. Walking each occupied LMO by descending
// |coefficient|, a small correction stops after the LMO's core: a tail term this small
// moves no coefficient across a floor, and the skipped part changes an overlap by the
// correction times the weight of the tail. The Newton–Schulz step adds every term: it
// moves the occupied space itself, and its skipped tails left the energy of 10,000 waters
// drifting by ~1e-7 eV per iteration, for 18 more iterations.
constexpr double negligible_term_fraction = 1e-2;

// Overlaps of occupied LMOs that Newton–Schulz leaves: each moves the energy by ~4·s·F_ij
// and wanders from one iteration to the next. Left up to a hundredth of the floor, they
// kept the energy of 3,000-atom alkanes moving by 6e-8 eV per iteration and of 10,000
// atoms by 2e-7, above energy_tol; at a thousandth the 3,000-atom alkane settles to
// ~2e-8, for a Newton–Schulz step 20–45 % slower on waters and peptides.
double negligible_overlap(double coefficient_floor) {
    return 1e-3 * coefficient_floor;
}

// The occupied LMOs on every AO (AO-major), for overlaps with any other LMO.
struct AoLmoIndex {
    std::vector<std::size_t> start; // n_orbitals + 1
    std::vector<std::uint32_t> lmo;
    std::vector<double> coeff;

    void build(std::size_t n_orbitals, const std::vector<Lmo>& lmos) {
        start.assign(n_orbitals + 1, 0);
        for (const Lmo& l : lmos) {
            for (const std::size_t mu : l.ao_indices)
                ++start[mu + 1];
        }
        for (std::size_t mu = 0; mu < n_orbitals; ++mu)
            start[mu + 1] += start[mu];
        lmo.resize(start[n_orbitals]);
        coeff.resize(start[n_orbitals]);
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < lmos.size(); ++i) {
            for (std::size_t k = 0; k < lmos[i].ao_indices.size(); ++k) {
                const std::size_t slot = fill[lmos[i].ao_indices[k]]++;
                lmo[slot] = static_cast<std::uint32_t>(i);
                coeff[slot] = lmos[i].coeffs[k];
            }
        }
    }
};

// A dense AO vector with the list of AOs written, read back in ascending order. AOs of
// the LMO being rebuilt are marked as held, for the floors.
struct AoAccumulator {
    static constexpr std::uint8_t new_ao = 1;
    static constexpr std::uint8_t held_ao = 2;
    std::vector<double> values;
    std::vector<std::uint8_t> written; // 0, new_ao or held_ao
    std::vector<std::size_t> aos;

    explicit AoAccumulator(std::size_t n_orbitals)
        : values(n_orbitals, 0.0), written(n_orbitals, 0) {}

    // Adds factor·c_k of one LMO at its AO. The arrays sit in raw pointers: a store through
    // `written` (bytes alias everything) would otherwise make the compiler reload every
    // vector's data pointer per term.
    struct Terms {
        double* value;
        std::uint8_t* mark;
        std::vector<std::size_t>& aos;
        const std::size_t* ao;
        const double* c;

        Terms(AoAccumulator& to, const Lmo& lmo)
            : value(to.values.data()), mark(to.written.data()), aos(to.aos),
              ao(lmo.ao_indices.data()), c(lmo.coeffs.data()) {}

        void add(std::size_t k, double factor) {
            const std::size_t mu = ao[k];
            if (!mark[mu]) {
                mark[mu] = new_ao;
                aos.push_back(mu);
            }
            value[mu] += factor * c[k];
        }
    };

    void add(const Lmo& lmo, double factor) {
        Terms terms(*this, lmo);
        for (std::size_t k = 0, n = lmo.ao_indices.size(); k < n; ++k)
            terms.add(k, factor);
    }

    // += factor·lmo over the AOs whose term exceeds `smallest` in magnitude: `order` lists
    // the LMO's positions by descending |coefficient|, so the walk stops at the first
    // term too small.
    void add_largest(const Lmo& lmo, const std::vector<std::uint32_t>& order, double factor,
                     double smallest) {
        Terms terms(*this, lmo);
        const double threshold = smallest / std::abs(factor);
        for (const std::uint32_t k : order) {
            if (!(std::abs(lmo.coeffs[k]) > threshold))
                break;
            terms.add(k, factor);
        }
    }

    // The LMO being rebuilt, its AOs marked as held.
    void add_held(const Lmo& lmo) {
        add(lmo, 1.0);
        for (const std::size_t mu : lmo.ao_indices)
            written[mu] = held_ao;
    }

    // Moves the entries that `keep(value, held)` accepts into (indices, coeffs), ascending,
    // and clears every entry. The first LMO added to a sum writes its AOs in ascending
    // order, and most AOs that others add are not kept: only the kept ones among those are
    // sorted, then merged in.
    template <typename Keep>
    void drain(Keep keep, std::vector<std::size_t>& indices, std::vector<double>& coeffs) {
        std::size_t kept = 0;
        for (const std::size_t mu : aos) {
            if (keep(values[mu], written[mu] == held_ao)) {
                aos[kept++] = mu;
            } else {
                values[mu] = 0.0;
                written[mu] = 0;
            }
        }
        aos.resize(kept);
        const auto added = std::is_sorted_until(aos.begin(), aos.end());
        std::sort(added, aos.end());
        indices.resize(kept);
        std::merge(aos.begin(), added, added, aos.end(), indices.begin());
        coeffs.resize(kept);
        for (std::size_t k = 0; k < kept; ++k) {
            const std::size_t mu = indices[k];
            coeffs[k] = values[mu];
            values[mu] = 0.0;
            written[mu] = 0;
        }
        aos.clear();
    }
};

// Per-thread scratch of the overlap sweeps: overlaps of one LMO with the indexed ones,
// and an accumulator for the LMO being rebuilt.
struct LmoScratch {
    std::vector<double> overlap;
    std::vector<std::uint8_t> met;
    std::vector<std::uint32_t> met_lmos;
    AoAccumulator accumulator;

    LmoScratch(std::size_t n_orbitals, std::size_t n_indexed)
        : overlap(n_indexed, 0.0), met(n_indexed, 0), accumulator(n_orbitals) {}

    static void provide(std::vector<LmoScratch>& scratch, std::size_t workers,
                        std::size_t n_orbitals, std::size_t n_indexed) {
        while (scratch.size() < workers)
            scratch.emplace_back(n_orbitals, n_indexed);
    }

    // Calls visit(j, ⟨φ_j|φ⟩) for every indexed LMO j ≥ first_lmo that shares an AO with
    // φ, in the order they are first met along φ's AOs.
    template <typename Visit>
    void for_each_overlap(const AoLmoIndex& index, const Lmo& lmo, Visit visit,
                          std::uint32_t first_lmo = 0) {
        // Raw pointers in locals, as in AoAccumulator::add.
        const std::uint32_t* listed = index.lmo.data();
        const double* listed_coeff = index.coeff.data();
        double* sum = overlap.data();
        std::uint8_t* seen = met.data();
        for (std::size_t k = 0; k < lmo.ao_indices.size(); ++k) {
            const std::size_t mu = lmo.ao_indices[k];
            const double c = lmo.coeffs[k];
            // Each AO lists its LMOs in ascending order.
            const std::uint32_t* begin = listed + index.start[mu];
            const std::uint32_t* end = listed + index.start[mu + 1];
            if (first_lmo != 0)
                begin = std::lower_bound(begin, end, first_lmo);
            for (const std::uint32_t* s = begin; s < end; ++s) {
                const std::uint32_t j = *s;
                // A flag, not overlap[j] == 0: a partial sum can cancel to 0 exactly.
                if (!seen[j]) {
                    seen[j] = 1;
                    met_lmos.push_back(j);
                }
                sum[j] += c * listed_coeff[s - listed];
            }
        }
        for (const std::uint32_t j : met_lmos) {
            visit(j, overlap[j]);
            overlap[j] = 0.0;
            met[j] = 0;
        }
        met_lmos.clear();
    }
};

// Positions of every LMO's coefficients by descending magnitude.
void order_by_magnitude(const std::vector<Lmo>& lmos,
                        std::vector<std::vector<std::uint32_t>>& order) {
    order.resize(lmos.size());
    parallel_for(lmos.size(), lmo_chunk, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t j = begin; j < end; ++j) {
            const std::vector<double>& c = lmos[j].coeffs;
            order[j].resize(c.size());
            for (std::size_t k = 0; k < c.size(); ++k)
                order[j][k] = static_cast<std::uint32_t>(k);
            std::sort(order[j].begin(), order[j].end(), [&](std::uint32_t x, std::uint32_t y) {
                return std::abs(c[x]) > std::abs(c[y]) ||
                       (std::abs(c[x]) == std::abs(c[y]) && x < y);
            });
        }
    });
}

// Drops the coefficients that `floors` does not keep as held ones.
void trim_lmo(Lmo& lmo, CoefficientFloors floors) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < lmo.coeffs.size(); ++k) {
        if (floors.keeps(lmo.coeffs[k], true)) {
            lmo.ao_indices[kept] = lmo.ao_indices[k];
            lmo.coeffs[kept] = lmo.coeffs[k];
            ++kept;
        }
    }
    lmo.ao_indices.resize(kept);
    lmo.coeffs.resize(kept);
}

void normalise(Lmo& lmo) {
    double norm2 = 0.0;
    for (const double c : lmo.coeffs)
        norm2 += c * c;
    // A virtual wholly inside the occupied space has nothing left to rotate with.
    if (norm2 > 0.0) {
        const double scale = 1.0 / std::sqrt(norm2);
        for (double& c : lmo.coeffs)
            c *= scale;
    }
}

} // namespace

void orthogonalize_occupied_lmos(std::size_t n_orbitals, std::vector<Lmo>& occupied,
                                 CoefficientFloors floors, std::size_t max_steps) {
    const std::size_t n = occupied.size();
    if (n <= 1)
        return;
    // Deviations this small are neither corrected nor allowed to spread an LMO over its
    // neighbours' AOs. A looser floor lets them pile up below it, and the non-idempotent
    // density drifts the energy.
    const double overlap_floor = negligible_overlap(floors.floor);
    for (Lmo& lmo : occupied)
        trim_lmo(lmo, floors);

    AoLmoIndex index;
    std::vector<LmoScratch> scratch;
    std::vector<std::vector<std::size_t>> new_indices(n);
    std::vector<std::vector<double>> new_coeffs(n);
    struct Entry {
        std::uint32_t j;
        double e_ij;
    };
    std::vector<std::vector<Entry>> upper(n);     // j ≥ i
    std::vector<std::vector<Entry>> deviation(n); // every j

    for (std::size_t step = 0; step < max_steps; ++step) {
        index.build(n_orbitals, occupied);
        // E = S − 1 is symmetric: each LMO finds its deviations from the LMOs at or after it
        // that share an AO with it, and the rows are completed by transposition.
        const std::size_t workers = parallel_workers(n, lmo_chunk);
        LmoScratch::provide(scratch, workers, n_orbitals, n);
        std::vector<double> largest(workers, 0.0);
        parallel_for(n, lmo_chunk, [&](std::size_t begin, std::size_t end, std::size_t worker) {
            for (std::size_t i = begin; i < end; ++i) {
                upper[i].clear();
                scratch[worker].for_each_overlap(
                    index, occupied[i],
                    [&](std::uint32_t j, double s_ij) {
                        const double e_ij = s_ij - (j == i ? 1.0 : 0.0);
                        if (std::abs(e_ij) > overlap_floor) {
                            upper[i].push_back({j, e_ij});
                            largest[worker] = std::max(largest[worker], std::abs(e_ij));
                        }
                    },
                    static_cast<std::uint32_t>(i));
            }
        });
        if (*std::max_element(largest.begin(), largest.end()) <= overlap_floor)
            break;
        for (std::vector<Entry>& row : deviation)
            row.clear();
        for (std::size_t i = 0; i < n; ++i) {
            for (const Entry& entry : upper[i]) {
                if (entry.j != i)
                    deviation[entry.j].push_back({static_cast<std::uint32_t>(i), entry.e_ij});
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            deviation[i].insert(deviation[i].end(), upper[i].begin(), upper[i].end());
        // Newton–Schulz: φ_i ← φ_i − ½ Σ_j E_ij φ_j (converges to Φ·S^−½).
        parallel_for(n, lmo_chunk, [&](std::size_t begin, std::size_t end, std::size_t worker) {
            AoAccumulator& updated = scratch[worker].accumulator;
            for (std::size_t i = begin; i < end; ++i) {
                updated.add(occupied[i], 1.0);
                for (const Entry& entry : deviation[i])
                    updated.add(occupied[entry.j], -0.5 * entry.e_ij);
                // New coefficients are kept down to the held floor too: they are the
                // corrections that repair the overlaps, and cut at the full floor they
                // leave them unrepaired (the SCF then takes a quarter more iterations).
                updated.drain([&](double value, bool) { return floors.keeps(value, true); },
                              new_indices[i], new_coeffs[i]);
            }
        });
        for (std::size_t i = 0; i < n; ++i) {
            occupied[i].ao_indices.swap(new_indices[i]);
            occupied[i].coeffs.swap(new_coeffs[i]);
        }
    }
}

void project_out_occupied(std::size_t n_orbitals, const std::vector<Lmo>& occupied,
                          std::vector<Lmo>& virtual_lmos, CoefficientFloors floors) {
    const double overlap_floor = projection_overlap_fraction * floors.floor;
    AoLmoIndex index;
    index.build(n_orbitals, occupied);
    std::vector<std::vector<std::uint32_t>> order;
    order_by_magnitude(occupied, order);
    const double smallest_term = negligible_term_fraction * floors.held_floor();
    std::vector<LmoScratch> scratch;
    LmoScratch::provide(scratch, parallel_workers(virtual_lmos.size(), lmo_chunk), n_orbitals,
                        occupied.size());
    parallel_for(virtual_lmos.size(), lmo_chunk,
                 [&](std::size_t begin, std::size_t end, std::size_t worker) {
                     AoAccumulator& projected = scratch[worker].accumulator;
                     for (std::size_t v = begin; v < end; ++v) {
                         Lmo& a = virtual_lmos[v];
                         projected.add_held(a);
                         scratch[worker].for_each_overlap(index, a, [&](std::uint32_t j, double s) {
                             if (std::abs(s) > overlap_floor)
                                 projected.add_largest(occupied[j], order[j], -s, smallest_term);
                         });
                         projected.drain(
                             [&](double value, bool held) { return floors.keeps(value, held); },
                             a.ao_indices, a.coeffs);
                         normalise(a);
                     }
                 });
}

} // namespace quelm
