// The project file's text and the restore rules, without widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "core/error.h"
#include "ui/project/project_format.h"

using namespace kovra;
using namespace kovra::project;

namespace {

// Checks the project file's text from both sides. The writing tests turn single values and a whole
// object into JSON and compare exact strings, so a change of escape case, indentation or number
// form shows up here. The member tests compare the table of controls with a fixed key order, the
// restore order and the defaults. The reading tests parse text, look a member up with find and ask
// the result for its text, number, flag or carried value.
struct EscapeCase {
    const char* utf8;
    const char* json;
};

}  // namespace

TEST(ProjectText, StringsAreAsciiWithLowercaseEscapes) {
    const EscapeCase cases[] = {
        {"Contínua   ────", R"("Cont\u00ednua   \u2500\u2500\u2500\u2500")"},
        {"θ, tc", R"("\u03b8, tc")"},
        {"Mosaico 9×9", R"("Mosaico 9\u00d79")"},
        {"😀 e 𝜋", R"("\ud83d\ude00 e \ud835\udf0b")"},
        {"BOX=\n", R"("BOX=\n")"},
        {"a\"b\\c\td\r\b\f", R"("a\"b\\c\td\r\b\f")"},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"ruim\xff\xc3", R"("ruim\ufffd\ufffd")"},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(json_string(c.utf8), c.json);
        // What is written reads back as the same text (invalid bytes aside).
        if (std::string(c.utf8).find('\xff') == std::string::npos)
            EXPECT_EQ(Json::parse(json_string(c.utf8)).get<std::string>(), c.utf8);
    }
}

TEST(ProjectText, NumbersKeepTheirKind) {
    // A whole double keeps its ".0", so it reads back as a fraction type; the integer 250 below
    // has none.
    EXPECT_EQ(json_value(14.0), "14.0");
    EXPECT_EQ(json_value(0.9), "0.9");
    // 6 * 7.5 / 31 is 1.4516..., plus 0.5 gives 1.9516...; all 17 digits are needed to identify
    // this double.
    EXPECT_EQ(json_value(0.5 + 6 * 7.5 / 31), "1.9516129032258065");
    EXPECT_EQ(json_value(-180.0), "-180.0");
    EXPECT_EQ(json_value(1e16), "1e+16");
    EXPECT_EQ(json_value(1e-5), "1e-05");
    EXPECT_EQ(json_value(250LL), "250");
    EXPECT_EQ(json_value(0LL), "0");
    EXPECT_EQ(json_value(true), "true");
    EXPECT_EQ(json_value(false), "false");
    // JSON has no notation for infinity or NaN, so writing one has to fail instead of giving text
    // that the reader would refuse.
    EXPECT_THROW(json_value(std::numeric_limits<double>::infinity()), Error);
    EXPECT_THROW(json_value(std::nan("")), Error);
    // Exact equality on purpose: a tolerance would hide a digit lost on the way through the text.
    for (double d : {0.1, 1.0 / 3.0, 2.0 / 31.0, 123456.789}) EXPECT_EQ(Json::parse(json_value(d)).get<double>(), d);
}

TEST(ProjectText, Layout) {
    // Members keep the order given, not alphabetical order, and the integer 0 stays 0 instead of
    // turning into false.
    EXPECT_EQ(project_text({{"mode", std::string("theoretical")}, {"alpha", 0.9}, {"dark_mode", 0LL}}),
              "{\n  \"mode\": \"theoretical\",\n  \"alpha\": 0.9,\n  \"dark_mode\": 0\n}");
}

TEST(ProjectMembers, FortyControlsInFileOrderEachRestoredOnce) {
    const char* keys[] = {"graph_type", "expression", "params_box", "xmin", "xmax", "ymin", "ymax", "title",
                          "xlabel", "ylabel", "zlabel", "cmap", "font_size", "linewidth", "alpha", "alpha_floor",
                          "azim", "elev", "resolution", "dark_mode", "show_grid", "box_style", "overlay_mode",
                          "fix_axis_window", "show_x_labels", "show_y_labels", "show_z_labels", "norm_type",
                          "fit_type", "apply_smooth", "smooth_window", "cross_sections", "cross_count",
                          "cross_positions", "style_3d", "curve_colors", "exp_line_style", "exp_marker",
                          "exp_marker_size", "exp_color"};
    // Has to stop the test on a mismatch: the loop below indexes keys by the size of members(),
    // and a longer table would read past the array.
    ASSERT_EQ(members().size(), std::size(keys));
    for (std::size_t i = 0; i < members().size(); ++i) EXPECT_EQ(members()[i].key, keys[i]);
    // begin and end come from two separate calls, so restore_order must refer to the same storage
    // each time. Equal counts alone would let one name stand in for another, hence the lookup of
    // every member's control below.
    std::set<std::string_view> restored(restore_order().begin(), restore_order().end());
    EXPECT_EQ(restored.size(), members().size());
    for (const Member& m : members()) EXPECT_TRUE(restored.count(m.control)) << m.control;
}

TEST(ProjectMembers, DefaultsOfAbsentControls) {
    // Written by an environment that lacks the control: strings, integers, fractions, booleans.
    const std::pair<const char*, const char*> defaults[] = {
        {"graph_type", R"("")"},       {"xmin", R"("-10")"},        {"xmax", R"("10")"},
        {"cmap", R"("viridis")"},     {"font_size", "14"},         {"linewidth", "2.0"},
        {"alpha", "0.9"},             {"alpha_floor", "0.85"},     {"azim", "250"},
        {"elev", "30"},               {"resolution", "200"},       {"dark_mode", "false"},
        {"show_x_labels", "true"},    {"norm_type", R"("Nenhuma")"}, {"fit_type", R"("Nenhum")"},
        {"smooth_window", "11"},      {"cross_count", "3"},        {"cross_positions", R"("20, 50, 80")"},
        {"style_3d", R"("Cubo Completo")"}, {"exp_marker", R"("Nenhum")"}, {"exp_marker_size", "6"},
        {"exp_line_style", R"("Cont\u00ednua   \u2500\u2500\u2500\u2500")"},
    };
    for (const auto& [key, text] : defaults) {
        SCOPED_TRACE(key);
        const Member* m = nullptr;
        for (const Member& candidate : members())
            if (candidate.key == key) m = &candidate;
        // Stops before the null pointer is used below when a key is not in the table.
        ASSERT_NE(m, nullptr);
        // Comparing the written text checks the kind as well as the value: linewidth must be the
        // fraction 2.0, font_size the integer 14.
        EXPECT_EQ(json_value(m->absent), text);
    }
}

TEST(ProjectReader, RefusesWhatIsNotAJsonObject) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "vazio"},
        {"{\"title\": \"a\xe9\"}", "UTF-8"},
        {"\xc0\xaf{}", "UTF-8"},
        {"{\"title\": }", "linha 1, coluna 11"},
        {"{\n  \"a\": 1,\n}", "linha 3, coluna 1"},
        {"[1, 2]", "objeto"},
        {"\"texto\"", "objeto"},
        {"{} {}", "JSON"},
        {"{\"a\": NaN}", "JSON"},
        {"{\"azim\": 1e999}", "número grande demais"},
        {"{\"a\": \"\\ud800\"}", "JSON"},
        {std::string(200000, '['), "JSON"},
    };
    for (const auto& [bytes, why] : cases) {
        // Cut short so that a failure does not print 200000 brackets.
        SCOPED_TRACE(bytes.substr(0, 40));
        try {
            parse_project(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
}

TEST(ProjectReader, DeepValuesAreReadButNeverRestored) {
    // Balanced brackets make this valid JSON, so the reader has to accept it. The outermost array
    // holds one element, which is enough for a true flag, while text, number and carried value
    // stay absent.
    const std::string deep = "{\"title\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    const Json j = parse_project(deep);
    EXPECT_FALSE(stored_text(find(j, "title")));
    EXPECT_FALSE(stored_number(find(j, "title")));
    EXPECT_TRUE(stored_flag(find(j, "title")));
    EXPECT_FALSE(carried_value(find(j, "title")));
}

TEST(ProjectRestore, ValuesOfEveryType) {
    const Json j = parse_project(R"({"s": "Mosaico 9×9", "empty": "", "i": 250, "f": 1.5, "w": 14.0,
        "t": true, "f0": false, "n": null, "a": [1], "a0": [], "o": {"k": 1},
        "o0": {}, "zero": 0, "fzero": 0.0, "u": 18446744073709551615})");
    struct Row {
        const char* key;
        std::optional<std::string> text;
        std::optional<double> number;
        bool flag;
        bool carried;
    };
    // Arrays and objects give only a flag, true when they have elements. Booleans give neither
    // text nor number and are still carried. "u" is 2^64 - 1, beyond a signed 64-bit integer: it
    // reads as text and number but is not carried.
    const Row rows[] = {
        {"s", "Mosaico 9×9", std::nullopt, true, true},
        {"empty", "", std::nullopt, false, true},
        {"i", "250", 250.0, true, true},
        {"f", "1.5", 1.5, true, true},
        {"w", "14.0", 14.0, true, true},
        {"t", std::nullopt, std::nullopt, true, true},
        {"f0", std::nullopt, std::nullopt, false, true},
        {"n", std::nullopt, std::nullopt, false, false},
        {"a", std::nullopt, std::nullopt, true, false},
        {"a0", std::nullopt, std::nullopt, false, false},
        {"o", std::nullopt, std::nullopt, true, false},
        {"o0", std::nullopt, std::nullopt, false, false},
        {"zero", "0", 0.0, false, true},
        {"fzero", "0.0", 0.0, false, true},
        {"u", "18446744073709551615", 18446744073709551615.0, true, false},
        {"missing", "", std::nullopt, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        const Json* v = find(j, r.key);
        EXPECT_EQ(stored_text(v), r.text);
        EXPECT_EQ(stored_number(v), r.number);
        EXPECT_EQ(stored_flag(v), r.flag);
        EXPECT_EQ(carried_value(v).has_value(), r.carried);
    }
    // Numbers beyond the double range never come out of the reader, but a value held in memory
    // may be infinite: a slider gets it (and holds it at an end), nothing carries it on.
    const Json inf(std::numeric_limits<double>::infinity());
    EXPECT_EQ(stored_number(&inf), std::numeric_limits<double>::infinity());
    EXPECT_EQ(stored_text(&inf), "inf");
    EXPECT_FALSE(carried_value(&inf));
    const Json nan(std::nan(""));
    // NaN fails every ordered comparison, so unlike infinity it has no end of a range to be held
    // at.
    EXPECT_FALSE(stored_number(&nan));
}
