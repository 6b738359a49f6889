#pragma once
// Named colour maps (256-entry lookup tables) and the linear normalisation that feeds them.
#include <QColor>
#include <QRgb>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::fig {

// A colour map: 256 colours from low to high, looked up like a lookup table.
class Colormap {
public:
    static constexpr int SIZE = 256;
    using Table = std::array<QRgb, SIZE>;

    // The default map, "viridis".
    Colormap();

    // The map called `name` ("viridis", ...; "viridis_r" for the reversed one); nullopt if unknown.
    static std::optional<Colormap> find(std::string_view name);
    // Same, but throws FigureError for an unknown name.
    static Colormap named(std::string_view name);
    // Names of the built-in maps in their listing order (without the "_r" variants).
    static const std::vector<std::string>& names();

    // The map's name as it was found ("RdBu", "hot_r", ...).
    const std::string& name() const { return name_; }
    // The same colours high to low; its name gains or loses "_r".
    Colormap reversed() const;

    // Colour for t in [0, 1]: entry floor(t * 256), clamped to the table; t outside clamps to the
    // end colours; NaN gives transparent.
    QRgb rgba(double t) const {
        if (std::isnan(t)) return 0u;  // qRgba(0, 0, 0, 0)
        const double scaled = t * SIZE;
        const int i = scaled <= 0.0 ? 0 : scaled >= SIZE - 1 ? SIZE - 1 : static_cast<int>(scaled);
        return (*table_)[reversed_ ? SIZE - 1 - i : i];
    }
    // rgba(t) as a QColor.
    QColor color(double t) const { return QColor::fromRgba(rgba(t)); }
    // Entry i (0 ... 255) in this map's order.
    QRgb entry(int i) const { return (*table_)[reversed_ ? SIZE - 1 - i : i]; }
    // Colours many values at once: out[k] = rgba(t[k]) (out must be as long as t).
    void map(std::span<const double> t, std::span<QRgb> out) const;

private:
    Colormap(const Table* table, bool reversed, std::string name)
        : table_(table), reversed_(reversed), name_(std::move(name)) {}
    const Table* table_;
    bool reversed_;
    std::string name_;
};

// Linear vmin..vmax -> 0..1 (not clamped; the colour map clamps). A flat range maps every finite
// value to 0.5; NaN stays NaN. The logarithmic one maps log10 v instead and gives NaN (no colour)
// for v <= 0; its limits are made positive (a non-positive vmin becomes vmax / 1000).
class Normalize {
public:
    Normalize(double vmin, double vmax) : vmin_(vmin), vmax_(vmax) {}
    static Normalize log(double vmin, double vmax) {
        if (!(vmax > 0.0) || !std::isfinite(vmax)) vmax = vmin > 0.0 && std::isfinite(vmin) ? vmin * 10.0 : 10.0;
        if (!(vmin > 0.0) || !std::isfinite(vmin)) vmin = vmax / 1000.0;
        Normalize n(vmin, vmax);
        n.log_ = true;
        n.lmin_ = std::log10(vmin);
        n.lmax_ = std::log10(vmax);
        return n;
    }
    bool is_log() const { return log_; }
    double vmin() const { return vmin_; }
    double vmax() const { return vmax_; }
    double operator()(double v) const {
        if (log_) {
            if (!(v > 0.0)) return std::numeric_limits<double>::quiet_NaN();
            const double width = lmax_ - lmin_;
            if (!(width != 0.0) || !std::isfinite(width)) return 0.5;
            return (std::log10(v) - lmin_) / width;
        }
        const double width = vmax_ - vmin_;
        if (!(width != 0.0) || !std::isfinite(width)) return std::isnan(v) ? v : 0.5;
        return (v - vmin_) / width;
    }

private:
    double vmin_;
    double vmax_;
    bool log_ = false;
    double lmin_ = 0.0, lmax_ = 1.0;
};

// Colours values through a normalisation and a map: out[k] = map.rgba(norm(values[k])).
void apply_colormap(const Colormap& map, const Normalize& norm, std::span<const double> values,
                    std::span<QRgb> out);

}  // namespace kovra::fig
