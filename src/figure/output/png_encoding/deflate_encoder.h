#pragma once
// A deflate (RFC 1951) encoder made for filtered image rows, which are mostly long runs of zeros
// with short residues between them.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace kovra::fig {

// Deflate data of a buffer that fills as it goes, so that rows are compressed while they are still
// in the cache: the caller writes bytes to the buffer and tells how far it got. Appends to `out`.
// `row_length`: the distance at which the rows start (a byte repeating the one a row above is a
// likely match), or 0. The buffer stays in place and holds at most LARGEST_INPUT bytes.
class RowDeflater {
public:
    static constexpr std::size_t LARGEST_INPUT = std::size_t{1} << 30;

    RowDeflater(const unsigned char* data, std::size_t row_length, std::vector<unsigned char>& out);
    ~RowDeflater();
    RowDeflater(const RowDeflater&) = delete;
    RowDeflater& operator=(const RowDeflater&) = delete;

    // data[0, available) is written and stays as it is: compresses what it can of it.
    void add(std::size_t available);
    // Compresses the rest of data[0, size). `final`: the data ends in the stream's final block;
    // otherwise it ends on a byte boundary after an empty stored block (as a sync flush does), so
    // that the data of another deflater can follow it in the same stream. Call once, last.
    void finish(std::size_t size, bool final);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The deflate data of all of `input` at once (any size), as RowDeflater writes it.
void deflate_rows(std::span<const unsigned char> input, std::size_t row_length, bool final,
                  std::vector<unsigned char>& out);

}  // namespace kovra::fig
