/*
 * Extracts one named stream from a compound file held in memory. The header leads to the sector
 * allocation table, which is loaded first because the directory and the streams are chains of
 * sectors linked through it. The directory then gives the start and size of the wanted stream,
 * which is read from ordinary sectors or, when small, from 64-byte pieces of the root entry's
 * stream. Malformed structures throw Error, while a name that is not found gives nullopt.
 */
#include "core/data/compound_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/error.h"

namespace kovra {

namespace {

constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::size_t MINI_SECTOR = 64;
constexpr std::size_t ENTRY = 128;

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters. The
// casts come before the shifts because a byte of 128 or more shifted by 24 would not fit an int.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

[[noreturn]] void fail(const char* cause) { throw Error(cause); }

// The file's sectors and its allocation table, checked on construction.
class Sectors {
public:
    // Needs at least 512 bytes, which is where the header's sector list ends; read_compound_stream
    // checks this beforehand. Only a pointer to the bytes is kept, so the file's memory must
    // outlive the object.
    explicit Sectors(std::string_view file)
        : data_(reinterpret_cast<const unsigned char*>(file.data())), size_(file.size()) {
        const unsigned shift = le16(data_ + 0x1E);
        if (shift != 9 && shift != 12) fail("tamanho de setor inválido");
        sector_ = std::size_t{1} << shift;
        // Sector i starts at (i + 1)·sector; a short last sector still counts.
        count_ = size_ <= sector_ ? 0 : (size_ - 1) / sector_;
        // Comes last because it relies on sector_ and count_. A file of 1537 bytes with 512-byte
        // sectors has count_ = 1536 / 512 = 3, the third sector holding a single byte.
        read_fat();
    }

    std::size_t sector_size() const { return sector_; }

    // Sector numbers of the chain from `start`, at most enough for `max_bytes`; refused when
    // the chain leaves the file or the table, or comes back to a sector it has passed.
    std::vector<std::uint32_t> chain(std::uint32_t start, std::uint64_t max_bytes, const char* cause) const {
        std::vector<std::uint32_t> out;
        std::vector<bool> visited(count_, false);
        // Stops once enough sectors are gathered, without asking for an end mark there: 1000 bytes
        // need two sectors of 512. A chain that ends sooner gives fewer sectors.
        for (std::uint32_t s = start; s != END_OF_CHAIN && out.size() * sector_ < max_bytes; s = fat_[s]) {
            // The range tests must precede visited[s], and they also cover the fat_[s] read by the
            // loop's step.
            if (s >= count_ || s >= fat_.size() || visited[s]) fail(cause);
            visited[s] = true;
            out.push_back(s);
        }
        return out;
    }

    // Appends `count` bytes of sector s from `offset` on; the part past the file's end reads as zeros.
    void append(std::uint32_t s, std::size_t offset, std::size_t count, std::string& out) const {
        // The header fills the first sector's place, hence the + 1.
        const std::uint64_t begin = (static_cast<std::uint64_t>(s) + 1) * sector_ + offset;
        const std::uint64_t present = begin >= size_ ? 0 : std::min<std::uint64_t>(count, size_ - begin);
        if (present > 0) out.append(reinterpret_cast<const char*>(data_) + begin, static_cast<std::size_t>(present));
        // Exactly `count` bytes are added in every case, so callers may read a whole sector from
        // the buffer.
        out.append(count - static_cast<std::size_t>(present), '\0');
    }

    std::string read(const std::vector<std::uint32_t>& sectors) const {
        std::string out;
        out.reserve(sectors.size() * sector_);
        for (const std::uint32_t s : sectors) append(s, 0, sector_, out);
        return out;
    }

private:
    // Sectors of the allocation table: 109 listed in the header, the rest in a chain of sectors
    // whose last entry points to the next one.
    void read_fat() {
        const std::uint32_t fat_count = le32(data_ + 0x2C);
        // Bounding the count by the sectors present also bounds the memory reserved for the table.
        if (fat_count == 0 || fat_count > count_) fail("tabela de setores inválida");
        const std::size_t per_sector = sector_ / 4;
        std::vector<std::uint32_t> fat_sectors;
        for (std::size_t i = 0; i < 109 && fat_sectors.size() < fat_count; ++i)
            fat_sectors.push_back(le32(data_ + 0x4C + 4 * i));
        std::string buffer;
        std::uint32_t next = le32(data_ + 0x44);
        for (std::uint64_t hops = 0; fat_sectors.size() < fat_count; ++hops) {
            if (next >= count_ || hops >= count_) fail("tabela de setores inválida");
            buffer.clear();
            append(next, 0, sector_, buffer);
            const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
            // The last slot of the sector is the link to the next one, so it is left out here and
            // read below.
            for (std::size_t j = 0; j + 1 < per_sector && fat_sectors.size() < fat_count; ++j)
                fat_sectors.push_back(le32(p + 4 * j));
            next = le32(p + 4 * (per_sector - 1));
        }
        fat_.reserve(static_cast<std::size_t>(fat_count) * per_sector);
        for (const std::uint32_t s : fat_sectors) {
            if (s >= count_) fail("tabela de setores inválida");
            buffer.clear();
            append(s, 0, sector_, buffer);
            const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
            // Entries are joined in the order of the list, so fat_[s] is the successor of sector
            // s. With 512-byte sectors, the second table sector covers sectors 128 to 255.
            for (std::size_t j = 0; j < per_sector; ++j) fat_.push_back(le32(p + 4 * j));
        }
    }

    const unsigned char* data_;
    std::uint64_t size_;
    std::size_t sector_ = 512;
    std::uint64_t count_ = 0;
    std::vector<std::uint32_t> fat_;
};

// Compares a directory name, stored in 16-bit units, with an ASCII name, ignoring the case of a–z.
// The length at offset 64 is in bytes: a four-letter name with its closing zero has length 10, so
// 5 units, cut to 4. The caller must have checked that the length is at most 64, or the reads
// would leave the name field.
bool name_is(const unsigned char* entry, std::string_view name) {
    std::size_t units = le16(entry + 64) / 2;  // the closing zero counts, when a writer puts one
    while (units > 0 && le16(entry + 2 * (units - 1)) == 0) --units;
    if (units != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint16_t u = le16(entry + 2 * i);
        if (u >= 'a' && u <= 'z') u = static_cast<std::uint16_t>(u - 'a' + 'A');
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (u != static_cast<unsigned char>(c)) return false;
    }
    return true;
}

}  // namespace

bool is_compound_file(std::string_view file) {
    static constexpr char SIGNATURE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // The minimum of 512 bytes is what allows the fixed header offsets to be read later. The
    // length 8 is given explicitly to leave out the literal's closing zero.
    return file.size() >= 512 && file.substr(0, 8) == std::string_view(SIGNATURE, 8);
}

std::optional<std::string> read_compound_stream(std::string_view file, std::initializer_list<std::string_view> names) {
    // Must come before Sectors is built, whose constructor reads the header without checking the
    // size.
    if (!is_compound_file(file)) fail("não é um documento composto");
    const auto* header = reinterpret_cast<const unsigned char*>(file.data());
    const Sectors sectors(file);

    // Root and found point into this string, so it has to live until the stream has been read.
    const std::string directory =
        sectors.read(sectors.chain(le32(header + 0x30), file.size(), "diretório inválido"));
    const auto* dir = reinterpret_cast<const unsigned char*>(directory.data());
    const unsigned char* root = nullptr;
    const unsigned char* found = nullptr;
    // Rank is a name's place in `names`, and names.size() means nothing found yet. Earlier names
    // win whatever the directory's order: a match of rank 1 is replaced by a later one of rank 0,
    // and among equal ranks the first entry stays.
    std::size_t found_rank = names.size();
    for (std::size_t e = 0; e + ENTRY <= directory.size(); e += ENTRY) {
        const unsigned char* entry = dir + e;
        // Checked for every entry before name_is relies on the length. Type 5 is the root and type
        // 2 a stream; other types are passed over.
        if (le16(entry + 64) > 64 || entry[66] > 5) fail("entrada de diretório inválida");
        if (entry[66] == 5 && !root) root = entry;
        if (entry[66] != 2) continue;
        std::size_t rank = 0;
        for (const std::string_view name : names) {
            if (rank < found_rank && name_is(entry, name)) {
                found = entry;
                found_rank = rank;
                break;
            }
            ++rank;
        }
    }
    if (!found) return std::nullopt;

    // Version-3 files may leave garbage in the high half of the size; only the low half counts.
    const std::uint64_t size = le32(found + 120);
    // A stream cannot be larger than its file; this also limits the reserve further down.
    if (size > file.size()) fail("fluxo de dados inválido");
    const std::uint32_t start = le32(found + 116);
    std::string stream;
    // The header holds the cut-off, and a stream of exactly that size is read from ordinary
    // sectors.
    if (size >= le32(header + 0x38)) {
        stream = sectors.read(sectors.chain(start, size, "fluxo de dados inválido"));
    } else {
        // Below the cut-off the stream lives in 64-byte sectors of the mini stream, which is the
        // root entry's stream, with its own allocation table.
        if (!root) fail("diretório inválido");
        const std::vector<std::uint32_t> container =
            sectors.chain(le32(root + 116), file.size(), "fluxo de dados inválido");
        const std::string mini_fat =
            sectors.read(sectors.chain(le32(header + 0x3C), file.size(), "fluxo de dados inválido"));
        // With 512-byte sectors, 8 mini sectors fit in one: mini sector 19 lies in container[2] at
        // offset 3 · 64 = 192.
        const std::size_t per_sector = sectors.sector_size() / MINI_SECTOR;
        const std::size_t mini_count = container.size() * per_sector;
        const auto* table = reinterpret_cast<const unsigned char*>(mini_fat.data());
        std::vector<bool> visited(mini_count, false);
        stream.reserve(static_cast<std::size_t>(size));
        for (std::uint32_t s = start; s != END_OF_CHAIN && stream.size() < size;
             s = le32(table + 4 * static_cast<std::size_t>(s))) {
            // The second test keeps the table read in the loop's step inside mini_fat, and visited
            // stops a chain that loops.
            if (s >= mini_count || 4 * static_cast<std::size_t>(s) + 4 > mini_fat.size() || visited[s])
                fail("fluxo de dados inválido");
            visited[s] = true;
            sectors.append(container[s / per_sector], (s % per_sector) * MINI_SECTOR, MINI_SECTOR, stream);
        }
    }
    // Whole sectors were read, so the padding is cut: 100 bytes take two mini sectors, 128 bytes,
    // and are trimmed to 100.
    if (stream.size() > size) stream.resize(static_cast<std::size_t>(size));
    return stream;
}

}  // namespace kovra
