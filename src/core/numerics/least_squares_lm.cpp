#include "core/numerics/least_squares_lm.h"

#include <cminpack-1/cminpack.h>

#include <limits>
#include <vector>

namespace kovra::numerics {

namespace {

struct Context {
    const ResidualFunction* residuals;
};

int evaluate(void* p, int /*m*/, int /*n*/, const double* x, double* fvec, int /*iflag*/) {
    auto* context = static_cast<Context*>(p);
    (*context->residuals)(x, fvec);
    return 0;
}

}  // namespace

LmResult least_squares_lm(const ResidualFunction& residuals, std::size_t m, const Array& p0,
                          const LmOptions& options) {
    LmResult result;
    result.params = p0;
    const int n = static_cast<int>(p0.size());
    const int mi = static_cast<int>(m);
    if (n == 0 || mi < n) {
        result.info = 0;
        return result;
    }
    std::vector<double> fvec(m), diag(p0.size()), fjac(m * p0.size()), qtf(p0.size());
    std::vector<double> wa1(p0.size()), wa2(p0.size()), wa3(p0.size()), wa4(m);
    std::vector<int> ipvt(p0.size());
    Context context{&residuals};
    int nfev = 0;
    // epsfcn = machine epsilon: the difference step is sqrt(eps)·|p| (sqrt(eps) at p = 0).
    // mode 1: the variables are scaled by the column norms of the Jacobian.
    result.info = lmdif(evaluate, &context, mi, n, result.params.data(), fvec.data(), options.ftol,
                        options.xtol, options.gtol, options.max_evaluations,
                        std::numeric_limits<double>::epsilon(), diag.data(), 1, options.factor, 0,
                        &nfev, fjac.data(), mi, ipvt.data(), qtf.data(), wa1.data(), wa2.data(),
                        wa3.data(), wa4.data());
    result.evaluations = nfev;
    return result;
}

}  // namespace kovra::numerics
