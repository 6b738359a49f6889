// The built-in colour maps: tables generated from sampled reference maps, looked up by name.
#include "figure/scales/colormaps.h"

#include "figure/figure_error.h"

#include <algorithm>
#include <cstddef>

namespace kovra::fig {
namespace {

// Resolves a colour map name to one of the built-in tables and colours arrays of values through
// it. Lookup scans BUILTIN in order; the Colormap it yields holds a pointer into that array, a
// direction flag and a name, so copies share the colours and reversing moves no data. The array
// has static storage because maps keep pointing into it.
struct NamedTable {
    const char* name;
    Colormap::Table table;
};

const NamedTable BUILTIN[] = {
#include "figure/scales/colormap_tables.inc"
};

constexpr std::string_view REVERSED_SUFFIX = "_r";

}  // namespace

Colormap::Colormap() : Colormap(named("viridis")) {}

std::optional<Colormap> Colormap::find(std::string_view name) {
    std::string_view base = name;
    // The strict size test leaves a bare "_r" unstripped, so stripping never yields an empty base.
    // "hot_r" is looked up as "hot", but the map keeps the full name.
    const bool reversed = base.size() > REVERSED_SUFFIX.size() && base.ends_with(REVERSED_SUFFIX);
    if (reversed) base.remove_suffix(REVERSED_SUFFIX.size());
    for (const NamedTable& entry : BUILTIN) {
        if (base == entry.name) return Colormap(&entry.table, reversed, std::string(name));
    }
    return std::nullopt;
}

Colormap Colormap::named(std::string_view name) {
    if (auto map = find(name)) return *map;
    throw FigureError("Mapa de cores desconhecido: \"" + std::string(name) + "\".");
}

const std::vector<std::string>& Colormap::names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const NamedTable& entry : BUILTIN) out.emplace_back(entry.name);
        return out;
    }();
    return list;
}

Colormap Colormap::reversed() const {
    std::string other = name_;
    // The flag is set only together with a suffixed name, so cutting the suffix gives back the
    // base name.
    if (reversed_) other.resize(other.size() - REVERSED_SUFFIX.size());
    else other += REVERSED_SUFFIX;
    return Colormap(table_, !reversed_, std::move(other));
}

void Colormap::map(std::span<const double> t, std::span<QRgb> out) const {
    // The shorter span sets the count; surplus elements of out keep their old values.
    const std::size_t n = std::min(t.size(), out.size());
    for (std::size_t k = 0; k < n; ++k) out[k] = rgba(t[k]);
}

void apply_colormap(const Colormap& map, const Normalize& norm, std::span<const double> values,
                    std::span<QRgb> out) {
    const std::size_t n = std::min(values.size(), out.size());
    for (std::size_t k = 0; k < n; ++k) out[k] = map.rgba(norm(values[k]));
}

}  // namespace kovra::fig
