#pragma once
// Neumaier's compensated summation: the running sum carries the low-order bits that each
// addition rounds away, so the error stays near one rounding of the result instead of
// growing with the number of terms. Total energies of large systems need it: they sum
// millions of terms whose partial sums reach 10⁶ eV, and plain summation leaves a
// rounding error of 10⁻⁶ eV that changes at random with the smallest change of the
// terms, which is far above an SCF's energy tolerance.

#include <cmath>

namespace quelm {

class CompensatedSum {
  public:
    void add(double term) {
        const double sum = sum_ + term;
        lost_ += std::abs(sum_) >= std::abs(term) ? (sum_ - sum) + term : (term - sum) + sum_;
        sum_ = sum;
    }

    double value() const { return sum_ + lost_; }

  private:
    double sum_ = 0.0;
    double lost_ = 0.0;
};

} // namespace quelm
