// Colour specifications, the automatic cycle, and colour maps against the reference tables.
#include "figure/scales/colormaps.h"
#include "figure/scales/colors.h"
#include "figure/figure_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

using namespace kovra::fig;

namespace {

// The file is parsed once, on the first call, and every later call returns the same const object,
// so no test can alter what another one reads. EXPECT_TRUE does not stop the lambda: if the file
// cannot be opened, parse still runs and throws on the empty input.
const nlohmann::ordered_json& colormap_reference() {  // ordered: the maps keep their listing order
    static const nlohmann::ordered_json ref = [] {
        std::ifstream in(std::string(KOVRA_TEST_DATA) + "/reference/colormaps.json");
        EXPECT_TRUE(in.good());
        return nlohmann::ordered_json::parse(in);
    }();
    return ref;
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// to_hex leaves opacity out of its text, so tests that use this helper compare alpha on its own.
std::string hex_of(QRgb rgb) { return to_hex(QColor::fromRgba(rgb)); }

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(Colors, EveryNamedColourOfTheReference) {
    const auto& named = colormap_reference()["named_colors"];
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(named.size(), 100u);
    for (const auto& [name, hex] : named.items()) {
        const std::optional<QColor> c = to_color(name);
        ASSERT_TRUE(c.has_value()) << name;
        EXPECT_EQ(to_hex(*c), lower(hex.get<std::string>())) << name;
        EXPECT_EQ(c->alpha(), 255) << name;
    }
    EXPECT_EQ(to_hex(*to_color("SteelBlue")), "#4682b4");  // names in any letter case
    EXPECT_EQ(to_hex(*to_color("  navy ")), "#000080");
}

TEST(Colors, HexLettersCycleAndNone) {
    struct Case {
        const char* text;
        const char* hex;
        int alpha;
    };
    // A short code doubles each digit, opacity included: "#abc8" reads as aa, bb, cc and 88, and
    // hex 88 is 136. A lone "C" is the letter for cyan in upper case; only with digits after it
    // does it pick a cycle colour.
    const Case cases[] = {
        {"#1f77b4", "#1f77b4", 255}, {"#1F77B4", "#1f77b4", 255}, {"#abc", "#aabbcc", 255},
        {"#abc8", "#aabbcc", 136},   {"#11223380", "#112233", 128}, {"b", "#0000ff", 255},
        {"g", "#008000", 255},       {"r", "#ff0000", 255},       {"c", "#00bfbf", 255},
        {"m", "#bf00bf", 255},       {"y", "#bfbf00", 255},       {"k", "#000000", 255},
        {"w", "#ffffff", 255},       {"C", "#00bfbf", 255},        {"C0", "#0072b2", 255},      {"C11", "#e69f00", 255},
        {"none", "#000000", 0},      {"transparent", "#000000", 0}, {"None", "#000000", 0},
    };
    for (const Case& c : cases) {
        const std::optional<QColor> got = to_color(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(to_hex(*got), c.hex) << c.text;
        EXPECT_EQ(got->alpha(), c.alpha) << c.text;
    }
    // Only 3, 4, 6 or 8 hex digits form a code, so 0, 2, 5 and 7 digits are refused, as is text
    // left over after a complete code.
    for (const char* bad : {"", "#", "#12", "#12345", "#1234567", "#gggggg", "x", "bluee", "C-1",
                            "Cx", "rgb(1,2,3)", "#ff0000 red"})
        EXPECT_FALSE(to_color(bad).has_value()) << bad;
}

TEST(Colors, OpacityOverridesAndIsChecked) {
    // 0.5 * 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(to_color("red", 0.5)->alpha(), 128);
    EXPECT_EQ(to_color("#11223380", 1.0)->alpha(), 255);  // explicit opacity wins over the code's
    EXPECT_EQ(to_color("red", 0.0)->alpha(), 0);
    EXPECT_EQ(to_color("none", 1.0)->alpha(), 0);  // "none" stays invisible
    // An opacity outside 0 to 1 yields no colour at all instead of being clamped. NaN needs its
    // own case because every ordered comparison with it is false.
    EXPECT_FALSE(to_color("red", 1.5).has_value());
    EXPECT_FALSE(to_color("red", -0.1).has_value());
    EXPECT_FALSE(to_color("red", NaN).has_value());
}

TEST(Colors, ThrowingVariant) {
    EXPECT_EQ(to_hex(require_color("orange")), "#ffa500");
    // The exception is caught by hand because EXPECT_THROW alone cannot look at the message, which
    // has to quote the rejected text.
    try {
        require_color("laranja");
        FAIL() << "no exception";
    } catch (const FigureError& e) {
        EXPECT_NE(std::string(e.what()).find("laranja"), std::string::npos);
    }
    EXPECT_THROW(require_color("red", 2.0), FigureError);
    // 18, 52 and 86 are hex 12, 34 and 56; the alpha of 10 does not show in the result.
    EXPECT_EQ(to_hex(QColor(18, 52, 86, 10)), "#123456");
}

TEST(Colors, CycleAvoidsRedAndStaysDistinct) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < CYCLE_SIZE; ++i) {
        const QColor c = cycle_color(i);
        seen.insert(to_hex(c));
        EXPECT_EQ(c.alpha(), 255);
        // Hue means little for a near-grey colour, and Qt reports -1 for a fully grey one, so the
        // hue check applies only above this saturation.
        if (c.hslSaturationF() > 0.1f) {
            const int hue = c.hslHue();
            // Red sits at 0 on a 360 degree circle, so the bounds keep 35 degrees clear on both
            // sides: 0 + 35 and 360 - 35.
            EXPECT_TRUE(hue >= 35 && hue <= 325) << to_hex(c) << " hue " << hue;
        }
        // Visible on a white background.
        EXPECT_LT(c.lightnessF(), 0.8f) << to_hex(c);
        EXPECT_EQ(cycle_color(i + CYCLE_SIZE), c);  // wraps
    }
    // The set drops duplicates, so its size equals CYCLE_SIZE only if no two cycle colours share a
    // hex code.
    EXPECT_EQ(seen.size(), CYCLE_SIZE);
    for (std::size_t i = 0; i < CYCLE_SIZE; ++i)
        EXPECT_EQ(*to_color("C" + std::to_string(i)), cycle_color(i));
}

TEST(Colormaps, EveryTableMatchesTheReference) {
    const auto& maps = colormap_reference()["maps"];
    std::vector<std::string> want_names;
    for (const auto& [name, entries] : maps.items()) {
        want_names.push_back(name);
        const Colormap map = Colormap::named(name);
        EXPECT_EQ(map.name(), name);
        // This must stop the test on a mismatch, since the loop below indexes entries up to SIZE -
        // 1.
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(Colormap::SIZE)) << name;
        const Colormap rev = map.reversed();
        EXPECT_EQ(rev.name(), name + "_r");
        for (int i = 0; i < Colormap::SIZE; ++i) {
            const std::string want = lower(entries[static_cast<std::size_t>(i)].get<std::string>());
            EXPECT_EQ(hex_of(map.entry(i)), want) << name << " " << i;
            EXPECT_EQ(qAlpha(map.entry(i)), 255) << name << " " << i;
            // Reversal mirrors the index: with 256 entries, entry 0 of the map is entry 255 of its
            // reverse.
            EXPECT_EQ(hex_of(rev.entry(Colormap::SIZE - 1 - i)), want) << name << " " << i;
        }
    }
    // Vector equality also checks the order, so names() has to list the maps as the reference file
    // does.
    EXPECT_EQ(Colormap::names(), want_names);
    EXPECT_EQ(Colormap::names().size(), 20u);
}

TEST(Colormaps, LookupLikeALookupTable) {
    const Colormap map = Colormap::named("viridis");
    struct Case {
        double t;
        int entry;
    };
    // Bin i covers [i/256, (i+1)/256); 1.0 and above give the last entry, below 0 the first.
    const Case cases[] = {{0.0, 0},         {-5.0, 0},          {1.0 / 256 - 1e-12, 0}, {1.0 / 256, 1},
                          {0.5, 128},       {0.75, 192},        {255.0 / 256, 255},    {1.0, 255},
                          {7.0, 255},       {-0.0, 0},          {std::numeric_limits<double>::infinity(), 255}};
    // The entry is the whole part of t * 256, held to 0 ... 255: 0.75 gives 192, while 1.0 would
    // give 256 and is held at 255. Infinity has to be caught before any conversion to int, which
    // is undefined for it.
    for (const Case& c : cases) EXPECT_EQ(map.rgba(c.t), map.entry(c.entry)) << c.t;
    // A QRgb of 0 has zero alpha, so missing data is drawn fully transparent and not in the colour
    // of entry 0.
    EXPECT_EQ(map.rgba(NaN), 0u);
    EXPECT_EQ(map.color(NaN).alpha(), 0);
    EXPECT_EQ(map.color(0.0), QColor::fromRgba(map.entry(0)));

    const Colormap rev = Colormap::named("viridis_r");
    EXPECT_EQ(rev.rgba(0.0), map.rgba(1.0));
    EXPECT_EQ(rev.rgba(1.0), map.rgba(0.0));
    // Reversing a reversed map removes the suffix; it does not build "viridis_r_r", a name that
    // find() refuses.
    EXPECT_EQ(rev.reversed().name(), "viridis");
    EXPECT_EQ(rev.reversed().rgba(0.3), map.rgba(0.3));

    const std::vector<double> t = {0.0, 0.5, NaN, 2.0};
    // The output is sized before the call, one element per input value.
    std::vector<QRgb> out(t.size());
    map.map(t, out);
    EXPECT_EQ(out, (std::vector<QRgb>{map.entry(0), map.entry(128), 0u, map.entry(255)}));
}

TEST(Colormaps, UnknownNames) {
    EXPECT_FALSE(Colormap::find("viridiss").has_value());
    EXPECT_FALSE(Colormap::find("_r").has_value());
    EXPECT_FALSE(Colormap::find("Viridis").has_value());  // names are case-sensitive ("RdBu")
    EXPECT_FALSE(Colormap::find("viridis_r_r").has_value());
    EXPECT_THROW(Colormap::named("nope"), FigureError);
    EXPECT_TRUE(Colormap::find("RdBu_r").has_value());
    EXPECT_EQ(Colormap().name(), "viridis");  // the default map
}

TEST(Colormaps, NormalizeIncludingFlatRanges) {
    const Normalize norm(-2.0, 6.0);
    EXPECT_DOUBLE_EQ(norm(-2.0), 0.0);
    EXPECT_DOUBLE_EQ(norm(6.0), 1.0);
    // The range is 8 wide, so 0 maps to (0 + 2) / 8 = 0.25 and 10 to 12 / 8 = 1.5.
    EXPECT_DOUBLE_EQ(norm(0.0), 0.25);
    EXPECT_DOUBLE_EQ(norm(10.0), 1.5);  // not clamped here; the map clamps
    EXPECT_TRUE(std::isnan(norm(NaN)));

    // With equal ends the usual formula would divide by zero. Numbers map to the middle, 0.5,
    // wherever they lie, while NaN stays NaN so that it can still end up without a colour.
    const Normalize flat(3.0, 3.0);
    EXPECT_EQ(flat(3.0), 0.5);
    EXPECT_EQ(flat(-100.0), 0.5);
    EXPECT_TRUE(std::isnan(flat(NaN)));

    const Normalize descending(1.0, 0.0);
    // (0.25 - 1) / (0 - 1) = 0.75, so the same formula serves a range whose ends are swapped.
    EXPECT_DOUBLE_EQ(descending(0.25), 0.75);

    const Colormap map = Colormap::named("coolwarm");
    const std::vector<double> values = {-2.0, 2.0, 6.0, NaN};
    std::vector<QRgb> out(values.size());
    apply_colormap(map, norm, values, out);
    // 2.0 normalizes to (2 + 2) / 8 = 0.5 and lands on entry 128; NaN passes through both steps
    // and comes out as 0.
    EXPECT_EQ(out, (std::vector<QRgb>{map.entry(0), map.entry(128), map.entry(255), 0u}));
}
