#pragma once
// The engine's one dense matrix-product entry point, so a faster kernel (BLAS) can
// replace it in one place.

#include "types/aligned_storage.hpp"

namespace quelm {

// c = a · b for row-major matrices of matching shapes (c is overwritten).
void multiply_matrices(const AlignedMatrix& a, const AlignedMatrix& b, AlignedMatrix& c);

// Σ_ij a_ij·b_ij over two matrices of the same shape (the Frobenius inner product).
double frobenius_product(const AlignedMatrix& a, const AlignedMatrix& b);

} // namespace quelm
