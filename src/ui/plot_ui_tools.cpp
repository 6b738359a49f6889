// Theoretical tools: the definite integral of the first expression over the x range, and the
// conversion of the current drawing into a filled-contour map.
#include <QComboBox>

#include <exception>

#include "core/error.h"
#include "core/expression/expression_field.h"
#include "core/numerics/text_format.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"
#include "ui/plot_ui_support.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra {

using namespace plot_ui_support;

namespace {

constexpr int INTEGRAL_SAMPLES = 2000;

double read_bound(const Entry* entry, const char* name) {
    if (!entry) throw Error(std::string("Controle ausente no painel: ") + name);
    const std::string t = entry->text().toStdString();
    const auto v = parse_finite(t);
    if (!v) throw Error(std::string("Limite de integração inválido (") + name + "): '" + t + "'");
    return *v;
}

// Simpson's rule over an even number of samples: composite Simpson over all intervals but the
// last, and the last interval from the parabola through the last three samples.
double simpson_even(const Array& y, double h) {
    const std::size_t n = y.size();
    const std::size_t last = n - 2;  // composite part covers samples 0 ... n-2
    double sum = y[0] + y[last];
    for (std::size_t i = 1; i < last; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * y[i];
    return h / 3.0 * sum + h * (5.0 * y[n - 1] + 8.0 * y[n - 2] - y[n - 3]) / 12.0;
}

}  // namespace

void PlotUI::show_theoretical_integral() {
    try {
        SidebarUI* s = sidebar();
        if (!s || !s->expression_entry) throw Error("Controle ausente no painel: expression_entry");
        const std::string field = s->expression_entry->text().toStdString();
        const std::string head = before_first(field, ';');
        const std::string f = trim(head);
        const FieldExpression first{f, char_position(field, leading_blanks(head))};
        const double a = read_bound(s->xmin, "xmin");
        const double b = read_bound(s->xmax, "xmax");
        const ParameterSet params = plot_engine.parser.parse_parameters(text(s->params_box));

        const Array x = plot_support::linspace(a, b, INTEGRAL_SAMPLES);
        const double h = (b - a) / (INTEGRAL_SAMPLES - 1);
        Array y;
        with_field_positions({first}, [&] {
            y = plot_engine.parser.safe_evaluate_1d(plot_engine.parser.build_1d_function(f, params), x);
        });
        if (y.size() != x.size()) throw Error("Erro no cálculo 1D: resultado com tamanho inesperado");
        const double val = simpson_even(y, h);

        dialogs().info("Integral Teórica",
                       "∫ f(x) dx  =  " + fmt_e(val, 6) + "\n[" + repr(a) + ",  " + repr(b) + "]");
    } catch (const std::exception& e) {
        dialogs().error("Erro", e.what());
    }
}

void PlotUI::convert_to_2d_map() {
    SidebarUI* s = sidebar();
    if (!s || !s->graph_type) return;
    s->graph_type->setCurrentText(QStringLiteral("Contourf"));
    draw();
}

}  // namespace kovra
