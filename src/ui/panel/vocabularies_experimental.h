#pragma once
// Fixed menus of the experimental Graph and Análise tabs. The labels are the keys: the data
// drawing looks them up and the project file stores them as they stand.
#include <array>
#include <string_view>
#include <utility>

namespace kovra {

// Line style label to plot code, in menu order. The blanks line the symbols up.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> LINE_STYLES = {{
    {"Contínua   ────", "-"},
    {"Tracejada  ─ ─ ─", "--"},
    {"Pontilhada ·····", ":"},
    {"Traço-Ponto ─·─·", "-."},
    {"Sem linha (pontos)", ""},
}};

// Marker label to plot code, in menu order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> MARKERS = {{
    {"Nenhum", ""},
    {"Círculo  ●", "o"},
    {"Quadrado ■", "s"},
    {"Triângulo ▲", "^"},
    {"Triângulo ▼", "v"},
    {"Diamante ◆", "D"},
    {"Cruz     +", "+"},
    {"X        ✕", "x"},
    {"Estrela  ★", "*"},
    {"Ponto    •", "."},
}};

// The fit model menu: "Nenhum", the two automatic choices, and the models in groups behind
// separator rows of 25 characters.
inline constexpr std::array<std::string_view, 36> FIT_MODELS = {
    "Nenhum",
    "Ajuste Inteligente (IA)",
    "Automático (Melhor Ajuste)",
    "── Polinomiais ──────────",
    "Linear",
    "Quadrático",
    "Cúbico",
    "Quártico",
    "── Exponenciais ─────────",
    "Exp. Decaimento",
    "Exp. Crescimento",
    "Duplo Exponencial",
    "Exp. Esticada (KWW)",
    "── Gaussianas ───────────",
    "Gaussiano",
    "Duplo Gaussiano",
    "Log-Normal",
    "── Lorentzianas ─────────",
    "Lorentziano",
    "Duplo Lorentziano",
    "Pseudo-Voigt",
    "── Oscilações ───────────",
    "Senoidal",
    "Oscilação Amortecida",
    "── Lente Térmica ────────",
    "Lente Térmica (Shen)",
    "Lente Térmica + Offset",
    "Lente Térmica (Shen Completo)",
    "── Especiais ────────────",
    "Lei de Potência",
    "Sigmoide",
    "Tangente Hiperbólica",
    "Função Erro (Erf)",
    "Fano",
    "Hill (Cooperatividade)",
    "Hipérbole (Michaelis)",
};

// Normalisations of the drawn data; the drawing matches their leading words.
inline constexpr std::array<std::string_view, 5> NORM_TYPES = {
    "Nenhuma", "Pico  (÷ Máximo)", "Área  (÷ Integral)", "Min-Max  ([0, 1])", "Z-Score  (μ=0, σ=1)",
};

// Automatic baseline methods.
inline constexpr std::array<std::string_view, 4> BASELINE_METHODS = {
    "Linear  (ponto a ponto)", "Polinomial Grau 3", "ALS  (Asymmetric Least Squares)", "Mínimo Local",
};

// Column numbers of the thermal-lens and batch files, counted from 0.
inline constexpr std::array<std::string_view, 4> FILE_COLUMNS = {"0", "1", "2", "3"};

// Peak counts and shapes of the Raman deconvolution.
inline constexpr std::array<std::string_view, 8> RAMAN_PEAK_COUNTS = {"1", "2", "3", "4", "5", "6", "7", "8"};
inline constexpr std::array<std::string_view, 3> RAMAN_PEAK_TYPES = {"Lorentziano", "Gaussiano", "Pseudo-Voigt"};

}  // namespace kovra
