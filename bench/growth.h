// Predicts the time of a call at size n from the calls made so far: a
// power law through the largest call, with the exponent fitted to all of
// them on log-log axes and kept within [1, 4].
#pragma once

#include <algorithm>
#include <cmath>

namespace polytess::bench {

class Growth {
 public:
  void add(double n, double seconds) {
    if (n >= ref_n_) {
      ref_seconds_ = n > ref_n_ ? seconds : std::max(ref_seconds_, seconds);
      ref_n_ = n;
    }
    if (seconds <= 0) return;
    const double x = std::log(n);
    const double y = std::log(seconds);
    ++count_;
    sx_ += x;
    sy_ += y;
    sxx_ += x * x;
    sxy_ += x * y;
  }

  // Zero before the first call: nothing is known, so the call is made.
  double predict(double n) const {
    if (ref_n_ <= 0) return 0;
    return ref_seconds_ * std::pow(std::max(1.0, n / ref_n_), exponent());
  }

  // Whether a call at this size or a larger one has been made.
  bool reached(double n) const { return n <= ref_n_; }

  // Two when the sizes seen so far are too close to fit a slope.
  double exponent() const {
    const double spread = sxx_ - sx_ * sx_ / count_;
    if (count_ < 2 || spread < 0.1) return 2;
    return std::clamp((sxy_ - sx_ * sy_ / count_) / spread, 1.0, 4.0);
  }

 private:
  double ref_n_ = 0;
  double ref_seconds_ = 0;
  double count_ = 0;
  double sx_ = 0, sy_ = 0, sxx_ = 0, sxy_ = 0;
};

}  // namespace polytess::bench
