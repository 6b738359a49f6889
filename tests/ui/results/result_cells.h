#pragma once
// Reading back the text the result actions produce: lines of cells, and cells as numbers.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cmath>
#include <vector>

#include "core/numerics/text_format.h"

namespace kovra::test {

// Lines (each ended by a line feed) split at `sep`; no quoted cells.
inline std::vector<QStringList> cell_rows(QString text, QChar sep) {
    EXPECT_TRUE(text.endsWith('\n'));
    text.chop(1);
    std::vector<QStringList> rows;
    for (const QString& line : text.split('\n')) rows.push_back(line.split(sep));
    return rows;
}

inline double cell_number(const QString& cell) {
    const auto v = parse_double(cell.toStdString());
    EXPECT_TRUE(v) << cell.toStdString();
    return v.value_or(std::nan(""));
}

}  // namespace kovra::test
