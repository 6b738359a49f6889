#include "core/analysis/fitting.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>

#include "core/error.h"
#include "core/numerics/least_squares_lm.h"
#include "core/numerics/peaks.h"
#include "core/analysis/signal.h"
#include "core/analysis/thermal_lens.h"
#include "core/parallel/worker_pool.h"

namespace kovra {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

template <std::size_t N, typename F>
ModelEntry entry(const char* name, F f) {
    ModelFunction fn = [f](const Array& x, const Array& p) {
        if (p.size() != N) throw Error("Número de parâmetros incorreto para o modelo.");
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return f(x, p[I]...);
        }(std::make_index_sequence<N>{});
    };
    return {name, std::move(fn), N};
}

// Pairwise summation in blocks of eight, the rounding the usual array libraries give a sum:
// a start such as the mean of symmetric abscissae must come out as exactly 0 when they say so,
// because the difference step of the fit is relative to each parameter.
double pairwise_sum(const double* v, std::size_t n) {
    if (n < 8) {
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) s += v[i];
        return s;
    }
    if (n <= 128) {
        double r[8];
        for (std::size_t k = 0; k < 8; ++k) r[k] = v[k];
        std::size_t i = 8;
        for (; i + 8 <= n; i += 8)
            for (std::size_t k = 0; k < 8; ++k) r[k] += v[i + k];
        double s = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) s += v[i];
        return s;
    }
    std::size_t half = n / 2;
    half -= half % 8;
    return pairwise_sum(v, half) + pairwise_sum(v + half, n - half);
}

double sum(const Array& v) { return pairwise_sum(v.data(), v.size()); }

double mean(const Array& v) {
    if (v.empty()) return NaN;
    return sum(v) / static_cast<double>(v.size());
}

double pearson(const Array& a, const Array& b) {
    const double ma = mean(a), mb = mean(b);
    Array ab(a.size()), aa(a.size()), bb(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab[i] = (a[i] - ma) * (b[i] - mb);
        aa[i] = (a[i] - ma) * (a[i] - ma);
        bb[i] = (b[i] - mb) * (b[i] - mb);
    }
    return sum(ab) / std::sqrt(sum(aa) * sum(bb));  // NaN when either run is constant
}

std::vector<std::size_t> peaks_by_prominence(const Array& v, double prominence) {
    numerics::PeakOptions options;
    options.prominence = prominence;
    return numerics::find_peaks(v, options).indices;
}

Array negated(const Array& v) {
    Array out(v.size());
    std::transform(v.begin(), v.end(), out.begin(), [](double a) { return -a; });
    return out;
}

// R² of the least-squares straight line of y on x (1 for a constant y, 0 when no line fits).
double line_r2(const Array& x, const Array& y) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return 0.0;
    const double mx = mean(x), my = mean(y);
    double sxx = 0.0, sxy = 0.0, stot = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
        stot += (y[i] - my) * (y[i] - my);
    }
    if (!(stot > 0.0)) return 1.0;
    const double slope = sxx > 0.0 ? sxy / sxx : 0.0;  // a constant x fits the mean only
    double sres = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double r = y[i] - (my + slope * (x[i] - mx));
        sres += r * r;
    }
    return 1.0 - sres / stot;
}

void check_fit_input(const Array& x, const Array& y, const Array& p0) {
    const std::size_t m = y.size();
    if (x.size() != m) throw Error("Abscissas e valores com tamanhos diferentes.");
    for (std::size_t i = 0; i < m; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            throw Error("Os dados contêm valores não finitos.");
    if (m < p0.size()) throw Error("Há menos pontos que parâmetros.");
}

using KeepGoing = std::function<bool(int evaluations, double sum_squares)>;

// func(x, p) − y for parameter vectors of n_params values.
numerics::ResidualFunction model_residuals(const ModelFunction& func, const Array& x, const Array& y,
                                           std::size_t n_params) {
    return [&func, &x, &y, p = Array(n_params)](const double* params, double* r) mutable {
        p.assign(params, params + p.size());
        const Array yp = func(x, p);
        for (std::size_t i = 0; i < y.size(); ++i) r[i] = yp[i] - y[i];
    };
}

Array unbounded_fit(const numerics::ResidualFunction& residuals, std::size_t m, const Array& p0,
                    int max_evaluations, const RangeRunner* columns = nullptr,
                    ModelEvaluator* evaluator = nullptr, const double* y = nullptr,
                    const KeepGoing& keep_going = {}) {
    numerics::LmOptions options;
    options.max_evaluations = max_evaluations;
    options.keep_going = keep_going;
    if (evaluator)
        options.residuals_with_squares = [evaluator, y, m](const double* params, double* r) {
            return evaluator->residuals_with_squares(params, y, m, r);
        };
    if (columns && *columns)
        options.columns = [columns](std::size_t count, const RangeBody& body) { (*columns)(count, 1, body); };
    numerics::LmResult fit = numerics::least_squares_lm(residuals, m, p0, options);
    if (!fit.success()) {
        if (fit.info == 5) throw Error("Número máximo de avaliações atingido sem convergência.");
        if (fit.info == -1) throw Error("Ajuste abandonado: longe do melhor modelo.");
        throw Error("O ajuste não pôde melhorar a solução com as tolerâncias pedidas.");
    }
    for (double v : fit.params)
        if (!std::isfinite(v)) throw Error("O ajuste produziu parâmetros não finitos.");
    return std::move(fit.params);
}

// _try for a model of the map, evaluated without allocation and with its inner terms reused
// between evaluations: the same residuals, bit for bit, as _try with the model function.
std::pair<Array, double> try_entry(const ModelEntry& model, const Array& x, const Array& y,
                                   const Array& p0, int max_evaluations = 30000,
                                   const KeepGoing& keep_going = {}) {
    const std::unique_ptr<ModelEvaluator> evaluator = make_model_evaluator(model.name, x);
    if (!evaluator) return _try(model.function, x, y, p0, max_evaluations);
    check_fit_input(x, y, p0);
    const std::size_t m = y.size();
    const numerics::ResidualFunction residuals = [&](const double* params, double* r) {
        evaluator->residuals(params, y.data(), m, r);
    };
    // An evaluator without caches can give the difference columns to helping threads.
    const RangeRunner* columns = evaluator->shareable() ? current_range_runner() : nullptr;
    const Array params =
        unbounded_fit(residuals, m, p0, max_evaluations, columns, evaluator.get(), y.data(), keep_going);
    return {params, _r2(y, model.function(x, params))};
}

// The workers of a search that have no trial left lend themselves to the trials still
// running: a trial hands the element-wise loops of its model evaluations out in pieces, takes
// pieces itself until none is left and then waits for the ones taken. Idle workers spin
// (briefly yielding), since a piece lasts microseconds; one that has found nothing to take for
// QUIET_SPELL sleeps until the search ends (the trials still running then hand nothing out, and
// the cores it frees run them faster).
class Helpers {
public:
    void run(std::size_t n, std::size_t min_piece, const RangeBody& body) {
        const std::size_t most = n / min_piece;
        const std::size_t pieces = std::min<std::size_t>(idle_.load(std::memory_order_relaxed) + 1, most);
        if (pieces < 2) {
            body(0, n);
            return;
        }
        Job job{&body, n, pieces};
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(&job);
            open_.fetch_add(1, std::memory_order_relaxed);
        }
        for (std::size_t piece; take(&job, piece);) job.finish(piece);
        while (job.done.load(std::memory_order_acquire) != pieces) pause();
        const std::lock_guard lock(mutex_);
        jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    }

    // A worker without trials: takes pieces until close(), and meanwhile the jobs queued for
    // the shared pool (the starts of a thermal-lens search run by a trial).
    void serve() {
        idle_.fetch_add(1, std::memory_order_relaxed);
        unsigned spins = 0;
        auto last_work = std::chrono::steady_clock::now();
        while (!closed_.load(std::memory_order_acquire)) {
            if (open_.load(std::memory_order_relaxed) > 0) {
                Job* job = nullptr;
                std::size_t piece = 0;
                {
                    const std::lock_guard lock(mutex_);
                    for (Job* j : jobs_)
                        if (take_locked(j, piece)) {
                            job = j;
                            break;
                        }
                }
                if (job) {
                    job->finish(piece);  // its last use of job
                    spins = 0;
                    continue;
                }
            }
            if (parallel::WorkerPool::shared().run_one()) {
                spins = 0;
                continue;
            }
            if (++spins % 256 != 0) {
                pause();
                continue;
            }
            std::this_thread::yield();
            const auto now = std::chrono::steady_clock::now();
            if (spins == 256) last_work = now;  // the first check after work
            if (now - last_work < QUIET_SPELL) continue;
            idle_.fetch_sub(1, std::memory_order_relaxed);  // no longer counted for pieces
            std::unique_lock lock(mutex_);
            closing_.wait(lock, [&] { return closed_.load(std::memory_order_acquire); });
            return;
        }
        idle_.fetch_sub(1, std::memory_order_relaxed);
    }

    void close() {
        {
            const std::lock_guard lock(mutex_);
            closed_.store(true, std::memory_order_release);
        }
        closing_.notify_all();
    }

private:
    struct Job {
        const RangeBody* body;
        std::size_t n, pieces;
        std::size_t next = 0;  // under the mutex
        std::atomic<std::size_t> done{0};
        void finish(std::size_t piece) {
            (*body)(n * piece / pieces, n * (piece + 1) / pieces);
            done.fetch_add(1, std::memory_order_release);
        }
    };

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    bool take_locked(Job* job, std::size_t& piece) {
        if (job->next == job->pieces) return false;
        piece = job->next++;
        if (job->next == job->pieces) open_.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }
    bool take(Job* job, std::size_t& piece) {
        const std::lock_guard lock(mutex_);
        return take_locked(job, piece);
    }

    static constexpr std::chrono::milliseconds QUIET_SPELL{2};

    std::mutex mutex_;
    std::condition_variable closing_;
    std::vector<Job*> jobs_;
    std::atomic<int> open_{0};  // jobs with pieces not taken yet
    std::atomic<unsigned> idle_{0};
    std::atomic<bool> closed_{false};
};

// Runs task(0) … task(count − 1) on up to MAX_THREADS threads (the caller's included) and
// returns when all are done; the first exception a task lets out is rethrown then. A thread
// with no task left helps the tasks still running (see Helpers).
constexpr unsigned MAX_THREADS = 8;

template <typename Task>
void run_all(std::size_t count, const Task& task) {
    if (count == 0) return;
    std::atomic<std::size_t> next{0}, remaining{count};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    Helpers helpers;
    const RangeRunner runner = [&](std::size_t n, std::size_t min_piece, const RangeBody& body) {
        helpers.run(n, min_piece, body);
    };
    auto work = [&] {
        {
            const ScopedRangeRunner scope(runner);
            for (std::size_t i; (i = next.fetch_add(1)) < count;) {
                try {
                    task(i);
                } catch (...) {
                    const std::lock_guard lock(failure_mutex);
                    if (!failure) failure = std::current_exception();
                }
                if (remaining.fetch_sub(1) == 1) helpers.close();
            }
        }
        helpers.serve();
    };
    const std::size_t threads = std::min<std::size_t>({parallel::available_cores(), MAX_THREADS, count});
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t k = 1; k < threads; ++k) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the rest share the work
        }
    }
    work();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

struct Trial {
    bool ok = false;
    double r2 = NaN;
    Array params;
    bool abandoned = false;
};

// A trial still running after CHECKPOINT_EVALUATIONS evaluations is abandoned when what it
// leaves unexplained (1 − R² at its current point) is more than ABANDON_FACTOR times what the
// best finished trial leaves: such a trial is crawling far from the winner (a sigmoid or a
// Hill curve on an oscillation), and would spend its whole budget of 30000 evaluations there.
constexpr int CHECKPOINT_EVALUATIONS = 1000;
constexpr double ABANDON_FACTOR = 10.0;

bool far_behind(double checkpoint_r2, double best_r2) {
    if (!(best_r2 > -std::numeric_limits<double>::infinity())) return false;  // nothing finished yet
    return !((1.0 - checkpoint_r2) <= ABANDON_FACTOR * (1.0 - best_r2));
}

// Σ(y − ȳ)², as R² takes it.
double total_squares(const Array& y) {
    const double my = mean(y);
    Array tot(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) tot[i] = (y[i] - my) * (y[i] - my);
    return sum(tot);
}

double r2_of_squares(double sum_squares, double total) { return total > 0.0 ? 1.0 - sum_squares / total : 0.0; }

// Every model of the map fitted from its own start, independently; trials[i] is model i's.
// The trials first run up to the checkpoint; the best of those finished by then decides which
// of the others go on (from their start again, so that each takes the path it takes alone).
// Nothing depends on which thread ran what, or when.
std::vector<Trial> fit_every_model(const std::vector<ModelEntry>& models, const Array& x,
                                   const Array& y) {
    std::vector<Trial> trials(models.size());
    // The models with more parameters tend to take longest: start them first.
    std::vector<std::size_t> order(models.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return models[a].n_params > models[b].n_params;
    });
    const double total = total_squares(y);
    std::vector<char> paused(models.size(), 0);
    std::vector<double> checkpoint_r2(models.size(), NaN);
    auto run = [&](const std::vector<std::size_t>& which, bool to_checkpoint) {
        run_all(which.size(), [&](std::size_t k) {
            const std::size_t i = which[k];
            const ModelEntry& model = models[i];
            KeepGoing keep_going;
            if (to_checkpoint)
                keep_going = [&, i](int evaluations, double sum_squares) {
                    if (evaluations < CHECKPOINT_EVALUATIONS) return true;
                    paused[i] = 1;
                    checkpoint_r2[i] = r2_of_squares(sum_squares, total);
                    return false;
                };
            try {
                auto [params, r2] = try_entry(model, x, y, _p0_for(model.name, x, y), 30000, keep_going);
                trials[i] = {true, r2, std::move(params)};
            } catch (const Error&) {
            }
        });
    };
    run(order, true);
    double best = -std::numeric_limits<double>::infinity();
    for (const Trial& t : trials)
        if (t.ok && t.r2 > best) best = t.r2;
    std::vector<std::size_t> resumed;
    for (std::size_t i : order) {
        if (!paused[i]) continue;
        if (far_behind(checkpoint_r2[i], best)) trials[i].abandoned = true;
        else resumed.push_back(i);
    }
    run(resumed, false);
    return trials;
}

}  // namespace

const std::vector<std::string> _TL_MODELS = {"Lente Térmica (Shen)", "Lente Térmica + Offset"};

namespace {

bool is_thermal_lens(const std::string& name) {
    return std::find(_TL_MODELS.begin(), _TL_MODELS.end(), name) != _TL_MODELS.end();
}

}  // namespace

const std::vector<ModelEntry>& _all_models() {
    static const std::vector<ModelEntry> models = {
        entry<2>("Linear", m_linear),
        entry<3>("Quadrático", m_quadratic),
        entry<4>("Cúbico", m_cubic),
        entry<5>("Quártico", m_quartic),
        entry<3>("Exp. Decaimento", m_exp_decay),
        entry<3>("Exp. Crescimento", m_exp_growth),
        entry<4>("Duplo Exponencial", m_double_exp),
        entry<3>("Exp. Esticada (KWW)", m_stretched_exp),
        entry<3>("Gaussiano", m_gaussian),
        entry<6>("Duplo Gaussiano", m_double_gaussian),
        entry<3>("Log-Normal", m_lognormal),
        entry<3>("Lorentziano", m_lorentzian),
        entry<6>("Duplo Lorentziano", m_double_lorentzian),
        entry<5>("Pseudo-Voigt", m_pseudo_voigt),
        entry<4>("Senoidal", m_sinusoidal),
        entry<5>("Oscilação Amortecida", m_damped_osc),
        entry<3>("Lei de Potência", m_power_law),
        entry<3>("Sigmoide", m_sigmoid),
        entry<4>("Tangente Hiperbólica", m_tanh_func),
        entry<4>("Função Erro (Erf)", m_erf_func),
        entry<4>("Fano", m_fano),
        entry<3>("Hill (Cooperatividade)", m_hill),
        entry<2>("Hipérbole (Michaelis)", m_hyperbola),
        entry<3>("Lente Térmica (Shen)", m_thermal_lens),
        entry<4>("Lente Térmica + Offset", m_thermal_lens_offset),
    };
    return models;
}

const ModelEntry* find_model(const std::string& name) {
    for (const auto& m : _all_models())
        if (m.name == name) return &m;
    return nullptr;
}

double _r2(const Array& y, const Array& yp) {
    for (double v : yp)
        if (!std::isfinite(v)) return NaN;
    const double my = mean(y);
    Array res(y.size()), tot(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        res[i] = (y[i] - yp[i]) * (y[i] - yp[i]);
        tot[i] = (y[i] - my) * (y[i] - my);
    }
    const double ss_res = sum(res), ss_tot = sum(tot);
    if (!(ss_tot > 0.0)) return 0.0;
    return 1.0 - ss_res / ss_tot;
}

std::pair<Array, Array> _coarse(const Array& x, const Array& y, std::size_t n_bins) {
    const std::size_t n = x.size();
    if (n <= n_bins) return {x, y};
    const double s = static_cast<double>(n) / static_cast<double>(n_bins);
    Array xc(n_bins), yc(n_bins);
    for (std::size_t k = 0; k < n_bins; ++k) {
        const auto lo = static_cast<std::size_t>(std::floor(static_cast<double>(k) * s));
        const std::size_t hi =
            k + 1 == n_bins ? n : static_cast<std::size_t>(std::floor(static_cast<double>(k + 1) * s));
        const auto count = static_cast<double>(hi - lo);
        xc[k] = pairwise_sum(x.data() + lo, hi - lo) / count;
        yc[k] = pairwise_sum(y.data() + lo, hi - lo) / count;
    }
    return {xc, yc};
}

Signature _signature(const Array& x, const Array& y) {
    if (x.size() < 2 || y.size() != x.size())
        throw Error("São necessários pelo menos 2 pontos para calcular a derivada.");
    Signature sig;
    const std::size_t n = x.size();
    const auto [ymin_it, ymax_it] = std::minmax_element(y.begin(), y.end());
    double span_y = *ymax_it - *ymin_it;
    if (span_y == 0.0) span_y = 1.0;
    double span_x = x.back() - x.front();
    if (span_x == 0.0) span_x = 1.0;

    std::tie(sig.xc, sig.yc) = _coarse(x, y);
    const Array& xc = sig.xc;
    const Array& yc = sig.yc;
    const std::size_t m = yc.size();
    const Array dyc = signal::derivative(xc, yc);

    std::size_t rises = 0, falls = 0;
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const double step = yc[i + 1] - yc[i];
        rises += step > 0.0;
        falls += step < 0.0;
    }
    const double needed = 0.8 * static_cast<double>(m - 1);
    sig.mono_inc = static_cast<double>(rises) >= needed;
    sig.mono_dec = static_cast<double>(falls) >= needed;
    sig.monotonic = sig.mono_inc || sig.mono_dec;

    sig.peaks = peaks_by_prominence(yc, 0.06 * span_y);
    sig.troughs = peaks_by_prominence(negated(yc), 0.06 * span_y);
    sig.n_peaks = static_cast<int>(sig.peaks.size());
    sig.n_troughs = static_cast<int>(sig.troughs.size());
    sig.oscillatory = sig.n_peaks + sig.n_troughs >= 4;

    sig.lin_r2 = line_r2(xc, yc);
    if (sig.lin_r2 > 0.985) {
        sig.inflections = 0;
    } else {
        const auto [dmin, dmax] = std::minmax_element(dyc.begin(), dyc.end());
        const double p = std::max(0.15 * (*dmax - *dmin), 0.1 * span_y / span_x);
        sig.inflections = static_cast<int>(peaks_by_prominence(dyc, p).size() +
                                           peaks_by_prominence(negated(dyc), p).size());
    }

    if (std::all_of(yc.begin(), yc.end(), [](double v) { return v > 0.0; })) {
        Array logs(m);
        for (std::size_t i = 0; i < m; ++i) logs[i] = std::log(std::max(yc[i], 1e-30));
        const double r = pearson(xc, logs);
        sig.exp_like = std::isfinite(r) && std::abs(r) > 0.93;
    }

    if (sig.peaks.size() == 1) {
        const std::size_t p = sig.peaks[0];
        const std::size_t ml = std::min(p, m - 1 - p);
        if (ml >= 3) {
            Array left(ml), right(ml);
            for (std::size_t j = 0; j < ml; ++j) {
                left[j] = yc[p - ml + j];
                right[j] = yc[m - 1 - j];
            }
            const double r = pearson(left, right);
            sig.symmetric = std::isfinite(r) && r > 0.9;
        }
        const double half = yc[p] / 2.0;
        std::size_t first = m, last = 0, count = 0;
        for (std::size_t i = 0; i < m; ++i) {
            if (yc[i] >= half) {
                first = std::min(first, i);
                last = i;
                ++count;
            }
        }
        if (count >= 2 && span_x > 0.0) sig.heavy_tail = (xc[last] - xc[first]) / span_x > 0.4;
    }
    sig.single_peak = sig.n_peaks == 1;
    sig.multi_peak = sig.n_peaks >= 2;
    sig.all_positive = std::all_of(x.begin(), x.end(), [](double v) { return v > 0.0; }) &&
                       std::all_of(y.begin(), y.end(), [&](double v) { return v > -0.02 * span_y; });
    sig.sigmoid_like = sig.monotonic && sig.inflections >= 1 && sig.inflections <= 2 &&
                       !sig.oscillatory && !sig.exp_like;
    sig.tl_like = sig.all_positive && sig.monotonic && n > 10 && sig.inflections <= 2 &&
                  !sig.oscillatory;
    return sig;
}

std::vector<std::string> _priority(const Signature& sig, const std::vector<ModelEntry>& models) {
    std::vector<std::string> order;
    auto add = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) order.emplace_back(name);
    };
    if (sig.tl_like)
        add({"Lente Térmica (Shen)", "Lente Térmica + Offset", "Exp. Decaimento", "Exp. Crescimento"});
    if (sig.oscillatory) add({"Senoidal", "Oscilação Amortecida"});
    if (sig.single_peak) {
        if (sig.symmetric && !sig.heavy_tail) add({"Gaussiano", "Pseudo-Voigt", "Lorentziano"});
        else if (sig.heavy_tail) add({"Lorentziano", "Pseudo-Voigt", "Fano", "Gaussiano"});
        else add({"Gaussiano", "Lorentziano", "Quadrático", "Fano"});
    }
    if (sig.multi_peak) add({"Duplo Gaussiano", "Duplo Lorentziano"});
    if (sig.exp_like) add({"Exp. Decaimento", "Exp. Esticada (KWW)", "Duplo Exponencial"});
    if (sig.sigmoid_like) add({"Sigmoide", "Tangente Hiperbólica", "Função Erro (Erf)"});
    if (sig.monotonic && !sig.exp_like && !sig.tl_like) add({"Linear", "Lei de Potência", "Cúbico"});
    if (sig.all_positive && sig.monotonic)
        add({"Hill (Cooperatividade)", "Hipérbole (Michaelis)", "Log-Normal"});
    for (const auto& m : models) order.push_back(m.name);

    std::vector<std::string> unique;
    for (const auto& name : order)
        if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
    return unique;
}

Array _p0_for(const std::string& name, const Array& x, const Array& y) {
    const std::size_t n = y.size();
    if (n == 0 || x.size() != n) return {1.0, 1.0};
    double A = 0.0;
    for (double v : y) A = std::max(A, std::abs(v));
    const std::size_t ip = static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
    const double mu = x[ip];
    const double xm = mean(x), ym = mean(y);
    Array dev(n);
    for (std::size_t i = 0; i < n; ++i) dev[i] = (x[i] - xm) * (x[i] - xm);
    double sx = std::sqrt(sum(dev) / static_cast<double>(n));
    if (sx == 0.0) sx = 1.0;
    const double C = *std::min_element(y.begin(), y.end());
    double s = x.back() - x.front();
    if (s == 0.0) s = 1.0;
    const double tau = std::abs(s / 3.0);
    const double omega = 2.0 * std::numbers::pi / s;
    const double xh = n > 1 ? x[n / 2] : xm;
    const double Ip = y[0] != 0.0 ? y[0] : A;
    const double ratio = y[0] != 0.0 ? y.back() / y[0] : 0.5;
    const double theta0 = 1.0 - std::sqrt(std::max(ratio, 1e-6));
    const double tc0 = xh != x[0] ? std::abs(xh - x[0]) : tau;

    if (name == "Linear") return {1.0, ym};
    if (name == "Quadrático") return {0.0, 1.0, ym};
    if (name == "Cúbico") return {0.0, 0.0, 1.0, ym};
    if (name == "Quártico") return {0.0, 0.0, 0.0, 1.0, ym};
    if (name == "Exp. Decaimento" || name == "Exp. Crescimento") return {A, tau, C};
    if (name == "Duplo Exponencial") return {0.6 * A, 0.5 * tau, 0.4 * A, 2.0 * tau};
    if (name == "Exp. Esticada (KWW)") return {A, tau, 1.0};
    if (name == "Gaussiano" || name == "Lorentziano") return {A, mu, sx};
    if (name == "Duplo Gaussiano")
        return {0.6 * A, mu - sx, 0.7 * sx, 0.4 * A, mu + sx, 0.7 * sx};
    if (name == "Log-Normal") return {A, std::log(std::max(std::abs(mu), 1e-10)), sx};
    if (name == "Duplo Lorentziano")
        return {0.6 * A, mu - sx, 0.5 * sx, 0.4 * A, mu + sx, 0.5 * sx};
    if (name == "Pseudo-Voigt") return {A, mu, sx, sx, 0.5};
    if (name == "Senoidal") return {A / 2.0, omega, 0.0, ym};
    if (name == "Oscilação Amortecida") return {A, tau, omega, 0.0, C};
    if (name == "Lei de Potência") return {A, 1.0, C};
    if (name == "Sigmoide") return {A, 1.0 / s, xm};
    if (name == "Tangente Hiperbólica" || name == "Função Erro (Erf)")
        return {A / 2.0, 1.0 / s, xm, ym};
    if (name == "Fano") return {A, mu, sx, 1.0};
    if (name == "Hill (Cooperatividade)") return {A, std::max(xh, 1e-10), 1.5};
    if (name == "Hipérbole (Michaelis)") return {A, std::max(xh, 1e-10)};
    if (name == "Lente Térmica (Shen)") return {Ip, theta0, tc0};
    if (name == "Lente Térmica + Offset") return {Ip, theta0, tc0, 0.0};
    return {1.0, 1.0};
}

std::pair<Array, double> _try(const ModelFunction& func, const Array& x, const Array& y,
                              const Array& p0, int max_evaluations) {
    check_fit_input(x, y, p0);
    const Array params = unbounded_fit(model_residuals(func, x, y, p0.size()), y.size(), p0, max_evaluations);
    return {params, _r2(y, func(x, params))};
}

std::pair<Array, double> _try_smart(const std::string& name, const ModelFunction& func,
                                    const Array& x, const Array& y, const Array& p0,
                                    const std::function<bool()>& abandon) {
    if (is_thermal_lens(name)) {
        TLSearchOptions options;
        options.abandon = abandon;
        TLFitResult fit = fit_thermal_lens_robust(x, y, name, options);
        return {std::move(fit.params), fit.r2};
    }
    return _try(func, x, y, p0);
}

namespace {

// Signals longer than this have their model chosen on an evenly strided copy of about
// CHOICE_SAMPLES samples; the choice on all of a long signal would take minutes and gigabytes.
constexpr std::size_t DIRECT_CHOICE_LIMIT = 20000;
constexpr std::size_t CHOICE_SAMPLES = 2000;
// The refit of the chosen model on the whole signal starts at the copy's optimum; its
// evaluations are capped so that it touches at most this many samples in all.
constexpr double REFIT_SAMPLE_BUDGET = 1e8;

FitResult choose_on_copy(const Array& x, const Array& y, const std::string& fit_type,
                         std::vector<FitAttempt>* tried) {
    const std::size_t n = x.size();
    const std::size_t stride = (n + CHOICE_SAMPLES - 1) / CHOICE_SAMPLES;
    Array xs, ys;
    for (std::size_t i = 0; i < n; i += stride) {
        xs.push_back(x[i]);
        ys.push_back(y[i]);
    }
    FitResult chosen = apply_fit(xs, ys, fit_type, tried);
    if (chosen.empty()) return chosen;
    const ModelEntry& model = *find_model(chosen.name);
    const int cap = static_cast<int>(std::max<double>(20.0 * static_cast<double>(model.n_params + 1),
                                                      REFIT_SAMPLE_BUDGET / static_cast<double>(n)));
    try {
        auto [params, r2] = try_entry(model, x, y, chosen.params, cap);
        return {std::move(params), model.function, model.name, r2};
    } catch (const Error&) {
        // The copy's parameters, judged on the whole signal.
        const double r2 = _r2(y, model.function(x, chosen.params));
        return {std::move(chosen.params), model.function, model.name, r2};
    }
}

}  // namespace

static FitResult choose_fit(const Array& x, const Array& y, const std::string& fit_type,
                            std::vector<FitAttempt>* tried) {
    if (x.empty() || y.empty()) throw Error("Não há dados para o ajuste.");
    if (x.size() != y.size()) throw Error("Abscissas e valores com tamanhos diferentes.");

    const auto& models = _all_models();
    const bool smart = fit_type == "Ajuste Inteligente (IA)";
    const bool best_of_all = fit_type == "Automático (Melhor Ajuste)";
    if (!smart && !best_of_all) {
        const ModelEntry* model = find_model(fit_type);
        if (!model) return {};
        try {
            auto [params, r2] = try_entry(*model, x, y, _p0_for(model->name, x, y));
            return {std::move(params), model->function, model->name, r2};
        } catch (const Error&) {
            return {};
        }
    }

    if (x.size() > DIRECT_CHOICE_LIMIT) return choose_on_copy(x, y, fit_type, tried);

    FitResult best;
    double best_r2 = -std::numeric_limits<double>::infinity();
    auto consider = [&](const ModelEntry& model, Trial trial) {
        if (trial.ok && trial.r2 > best_r2) {  // NaN never wins; ties keep the earlier model
            best_r2 = trial.r2;
            best = {trial.params, model.function, model.name, trial.r2};
        }
        if (tried) tried->push_back({model.name, trial.ok, trial.r2, std::move(trial.params), trial.abandoned});
    };

    if (best_of_all) {
        std::vector<Trial> trials = fit_every_model(models, x, y);
        for (std::size_t i = 0; i < models.size(); ++i) consider(models[i], std::move(trials[i]));
        return best;
    }

    // The trials run side by side, each up to the checkpoint (a thermal-lens search to its
    // end); then they are taken in order as a search of one after another takes them: a trial
    // paused at the checkpoint is judged against the best fit before it and, if it goes on,
    // run again to its end. A trial that passes the stop makes every later one moot.
    const double total = total_squares(y);
    const std::vector<std::string> order = _priority(_signature(x, y), models);
    const std::size_t count = order.size();
    std::vector<Trial> trials(count);
    std::vector<char> paused(count, 0);
    std::vector<double> checkpoint_r2(count, NaN);
    std::atomic<std::size_t> stop_at{count};
    auto passes_stop = [&](std::size_t k, double r2) {
        if (!(r2 > 0.998)) return;
        std::size_t seen = stop_at.load();
        while (k < seen && !stop_at.compare_exchange_weak(seen, k)) {
        }
    };
    // The thermal-lens searches take longest: they are begun first.
    std::vector<std::size_t> launch(count);
    for (std::size_t k = 0; k < count; ++k) launch[k] = k;
    std::stable_partition(launch.begin(), launch.end(), [&](std::size_t k) { return is_thermal_lens(order[k]); });
    run_all(count, [&](std::size_t j) {
        const std::size_t k = launch[j];
        if (k > stop_at.load()) return;
        const std::string& name = order[k];
        const ModelEntry& model = *find_model(name);
        const KeepGoing keep_going = [&, k](int evaluations, double sum_squares) {
            if (k > stop_at.load(std::memory_order_relaxed)) return false;  // moot
            if (evaluations < CHECKPOINT_EVALUATIONS) return true;
            paused[k] = 1;
            checkpoint_r2[k] = r2_of_squares(sum_squares, total);
            return false;
        };
        try {
            const Array p0 = _p0_for(name, x, y);
            const auto moot = [&, k] { return k > stop_at.load(std::memory_order_relaxed); };
            auto [params, r2] = is_thermal_lens(name) ? _try_smart(name, model.function, x, y, p0, moot)
                                                      : try_entry(model, x, y, p0, 30000, keep_going);
            trials[k] = {true, r2, std::move(params)};
            passes_stop(k, r2);
        } catch (const Error&) {
        }
    });

    // The paused trials that go on are run to their end side by side too. Which go on depends
    // on the best fit before each, known only in order; the best of the trials finished so far
    // is never above it, and a trial far behind a lower best is far behind a higher one, so
    // the trials judged against that lower best are all those that can go on (and maybe more).
    std::vector<std::size_t> resumed;
    {
        double lower_best = -std::numeric_limits<double>::infinity();
        const std::size_t last = std::min(stop_at.load(), count - 1);
        for (std::size_t k = 0; k <= last; ++k) {
            if (paused[k]) {
                if (!far_behind(checkpoint_r2[k], lower_best)) resumed.push_back(k);
            } else if (trials[k].ok && trials[k].r2 > lower_best) {
                lower_best = trials[k].r2;
            }
        }
    }
    std::vector<Trial> rerun(count);
    std::vector<char> complete(count, 0);  // rerun[k] is the run to its end
    run_all(resumed.size(), [&](std::size_t j) {
        const std::size_t k = resumed[j];
        if (k > stop_at.load()) return;
        const ModelEntry& model = *find_model(order[k]);
        bool cut = false;
        const KeepGoing keep_going = [&, k](int, double) {
            cut = k > stop_at.load(std::memory_order_relaxed);  // moot
            return !cut;
        };
        try {
            auto [params, r2] = try_entry(model, x, y, _p0_for(model.name, x, y), 30000, keep_going);
            rerun[k] = {true, r2, std::move(params)};
            passes_stop(k, r2);
        } catch (const Error&) {
        }
        complete[k] = !cut;
    });

    for (std::size_t k = 0; k < count; ++k) {
        const ModelEntry& model = *find_model(order[k]);
        Trial trial = std::move(trials[k]);
        if (paused[k]) {
            if (far_behind(checkpoint_r2[k], best_r2)) {
                trial.abandoned = true;
            } else if (complete[k]) {
                trial = std::move(rerun[k]);
            } else {
                // Cut short as moot by a trial that did not end the search after all.
                try {
                    auto [params, r2] = try_entry(model, x, y, _p0_for(model.name, x, y));
                    trial = {true, r2, std::move(params)};
                } catch (const Error&) {
                }
            }
        }
        const bool ok = trial.ok;
        consider(model, std::move(trial));
        if (ok && best_r2 > 0.998) break;
    }
    return best;
}

numerics::ParameterErrors fit_uncertainty(const ModelFunction& func, const Array& x, const Array& y,
                                          const Array& p) {
    return numerics::parameter_errors(model_residuals(func, x, y, p.size()), y.size(), p);
}

FitResult apply_fit(const Array& x, const Array& y, const std::string& fit_type,
                    std::vector<FitAttempt>* tried) {
    FitResult fit = choose_fit(x, y, fit_type, tried);
    if (!fit.empty()) fit.uncertainty = fit_uncertainty(fit.model, x, y, fit.params);
    return fit;
}

}  // namespace kovra
