#pragma once
// ExperimentalEngine: the experimental analysis engine. It owns the data table; every other
// operation takes arrays and returns new values. One facade over one file per concern:
// data_file, signal, baseline, tl_averaging (experimental_engine.cpp) and the fitting half
// (experimental_engine_fit.cpp).
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/data_file.h"
#include "core/analysis/fitting.h"
#include "core/analysis/raman.h"
#include "core/analysis/thermal_lens.h"
#include "core/types.h"

namespace kovra {

// average_tl_files: common abscissae, mean, population standard deviation, files used.
struct TLFilesAverage {
    Array t;
    Array mean;
    Array std;
    int n = 0;
};

// average_tl_intra: 200 grid times of one period from 0, mean, standard deviation,
// cycles used, period in x units.
struct TLCycleAverage {
    Array t;
    Array mean;
    Array std;
    int n_cycles = 0;
    double period = 0.0;
};

// average_tl_decay: times from 0, normalised mean decay, normalised standard deviation,
// cycles used, period.
struct TLDecay {
    Array t;
    Array y;
    Array std;
    int n_cycles = 0;
    double period = 0.0;
};

class ExperimentalEngine {
public:
    ExperimentalEngine();
    ~ExperimentalEngine();

    // The data table: empty until the first successful read, replaced whole by each one.
    std::optional<DataTable> df;

    // ---- data files ----
    // Reads the file into df and returns its column names. Error "Falha na Extração de Dados: ...".
    std::vector<std::string> load_file(const std::string& filepath);
    // The two columns sorted by ascending x. Error "Colunas inválidas ou arquivo não carregado.".
    std::pair<Array, Array> get_data_xy(const std::string& col_x, const std::string& col_y) const;

    // ---- signal ----
    double calculate_integral(const Array& x, const Array& y) const;
    std::pair<Array, Array> calculate_derivative(const Array& x, const Array& y) const;
    Array smooth_data(const Array& y, double window = 11) const;

    // ---- baselines ----
    Array correct_baseline(const Array& x, const Array& y,
                           const std::string& method = "Linear  (ponto a ponto)",
                           double lam = 100000.0) const;
    Array _als_baseline(const Array& x, const Array& y, double lam = 100000.0, double p = 0.01,
                        int niter = 15) const;
    Array compute_manual_baseline(const Array& x,
                                  const std::vector<std::pair<double, double>>& baseline_points) const;

    // ---- thermal-lens averaging ----
    // Reads every file into a table of its own; df stays as it was. A position counts from the
    // end when negative; a file lacking either column is skipped.
    TLFilesAverage average_tl_files(const std::vector<std::string>& file_list, int col_x_idx = 0,
                                    int col_y_idx = 1);
    TLCycleAverage average_tl_intra(const Array& x, const Array& y,
                                    std::optional<int> n_cycles = std::nullopt,
                                    bool normalize = true) const;
    TLDecay average_tl_decay(const Array& x, const Array& y,
                             std::optional<int> n_cycles = std::nullopt) const;

    // ---- fitting (experimental_engine_fit.cpp) ----
    static const LabelTable& PARAM_LABELS;
    static const std::vector<std::string>& _TL_MODELS;

    static Array m_linear(const Array& x, double a, double b);
    static Array m_quadratic(const Array& x, double a, double b, double c);
    static Array m_cubic(const Array& x, double a, double b, double c, double d);
    static Array m_quartic(const Array& x, double a, double b, double c, double d, double e);
    static Array m_exp_decay(const Array& x, double A, double tau, double C);
    static Array m_exp_growth(const Array& x, double A, double tau, double C);
    static Array m_double_exp(const Array& x, double A1, double tau1, double A2, double tau2);
    static Array m_stretched_exp(const Array& x, double A, double tau, double beta);
    static Array m_gaussian(const Array& x, double A, double mu, double sigma);
    static Array m_double_gaussian(const Array& x, double A1, double mu1, double s1, double A2,
                                   double mu2, double s2);
    static Array m_lognormal(const Array& x, double A, double mu, double sigma);
    static Array m_lorentzian(const Array& x, double A, double x0, double gamma);
    static Array m_double_lorentzian(const Array& x, double A1, double x01, double g1, double A2,
                                     double x02, double g2);
    static Array m_pseudo_voigt(const Array& x, double A, double x0, double sigma, double gamma,
                                double eta);
    static Array m_sinusoidal(const Array& x, double A, double omega, double phi, double C);
    static Array m_damped_osc(const Array& x, double A, double tau, double omega, double phi,
                              double C);
    static Array m_power_law(const Array& x, double A, double n, double C);
    static Array m_sigmoid(const Array& x, double A, double k, double x0);
    static Array m_tanh_func(const Array& x, double A, double k, double x0, double C);
    static Array m_erf_func(const Array& x, double A, double k, double x0, double C);
    static Array m_fano(const Array& x, double A, double x0, double gamma, double q);
    static Array m_hill(const Array& x, double A, double K, double n);
    static Array m_hyperbola(const Array& x, double A, double B);
    static Array m_thermal_lens(const Array& t, double I_p, double theta, double tc);
    static Array m_thermal_lens_offset(const Array& t, double I_p, double theta, double tc,
                                       double C);
    static Array m_thermal_lens_shen_full(const Array& t, double I0, double theta, double tc,
                                          double m, double M, double V);
    static ModelFunction make_shen_full(double m = 1.0, std::optional<double> M = std::nullopt,
                                        double V = 1.0);
    static std::string format_result(const std::string& name, const Array& popt, double r2);

    // Fits one model by its display name or chooses one; the empty result when nothing fits.
    FitResult apply_fit(const Array& x, const Array& y, const std::string& fit_type) const;
    const std::vector<ModelEntry>& _all_models() const;
    std::pair<Array, Array> _coarse(const Array& x, const Array& y, std::size_t n_bins = 48) const;
    Signature _signature(const Array& x, const Array& y) const;
    std::vector<std::string> _priority(const Signature& sig,
                                       const std::vector<ModelEntry>& models) const;
    Array _p0_for(const std::string& name, const Array& x, const Array& y) const;
    double _r2(const Array& y, const Array& yp) const;
    std::pair<Array, double> _try(const ModelFunction& func, const Array& x, const Array& y,
                                  const Array& p0) const;
    std::pair<Array, double> _try_smart(const std::string& name, const ModelFunction& func,
                                        const Array& x, const Array& y, const Array& p0) const;

    TLFitResult fit_thermal_lens_robust(const Array& x, const Array& y,
                                        const std::string& model = "Lente Térmica + Offset") const;
    TLFitResult fit_shen_full(const Array& x, const Array& y, double m = 1.0,
                              std::optional<double> M = std::nullopt, double V = 1.0,
                              std::optional<double> beam_radius_m = std::nullopt) const;
    std::string format_tl_result(const Array& popt, double r2, const std::string& model,
                                 const TLExtra& extra) const;

    RamanResult raman_deconvolution(const Array& x, const Array& y, double n_peaks = 2,
                                    const std::string& peak_type = "Lorentziano") const;
    // ---- end of fitting ----
};

}  // namespace kovra
