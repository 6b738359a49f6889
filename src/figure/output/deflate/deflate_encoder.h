#pragma once
// A deflate (RFC 1951) encoder made for filtered image rows, which are mostly long runs of zeros
// with short residues between them.
#include <cstddef>
#include <span>
#include <vector>

namespace kovra::fig {

// Appends the deflate data of `input` to `out`. `row_length`: the distance at which the input's
// rows start (a byte repeating the one a row above is a likely match), or 0. `final`: the data ends
// in the stream's final block; otherwise it ends on a byte boundary after an empty stored block (as
// a sync flush does), so that the data of another call can follow it in the same stream.
void deflate_rows(std::span<const unsigned char> input, std::size_t row_length, bool final,
                  std::vector<unsigned char>& out);

}  // namespace kovra::fig
