// KaNumbers: rounding, masks and file versions (see KaNumbers.h).
#include "base/KaNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>

#include "base/KaUtils.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"

// ---- Rounding ----------------------------------------------------------------------

namespace {

// 10^n for n >= 0; exact in long double up to 10^27, infinite far beyond the range.
long double Pow10(int n) {
    // Multiplying stops once p is infinite, so a huge n costs no more than a few thousand steps.
    // RoundScaled tests for that infinity before it uses the scale.
    long double p = 1.0L;
    for (int k = 0; k < n && std::isfinite(p); ++k) p *= 10.0L;
    return p;
}

// The value written with 15 significant digits and read back: what is left of a product
// such as 1.005 x 100 (100.4999999999999999...) once binary noise is gone (100.5).
long double To15Digits(long double x) {
    char buf[64];
    auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
    long double v = x;
    // v starts as x and from_chars leaves it alone when it fails, so a text that cannot be read
    // back yields the unreduced value.
    std::from_chars(buf, written.ptr, v);
    return v;
}

// Picks what RoundScaled does with the fraction: RoundDecimals uses HalfAwayFromZero, the
// floating-point RoundTo uses HalfEven and TruncateDecimals uses Truncate.
enum class Mode { HalfAwayFromZero, HalfEven, Truncate };

// value x 10^decimals reduced to 15 digits, made whole by the mode, scaled back.
long double RoundScaled(long double value, int decimals, Mode mode) {
    // NaN and the infinities have no digits to round and come back as they are.
    if (!std::isfinite(value)) return value;
    long double scale = Pow10(std::abs(decimals));
    // With an infinite scale the wanted digit lies outside anything a long double holds: far right
    // of the point the value stays unchanged, far left of it the value rounds to 0.
    if (!std::isfinite(scale)) return decimals >= 0 ? value : 0.0L;
    // Negative decimals divide by 10^n instead of multiplying by 10^-n, which has no exact binary
    // form. 1234 at -2 decimals gives 12.34, whole 12, result 1200.
    long double product = decimals >= 0 ? value * scale : value / scale;
    if (!std::isfinite(product)) return value;  // far below the value's own precision
    // The reduction must come before trunc. 0.29 x 100 can be held as 28.9999999999999980, which
    // would cut to 28; at 15 digits it is 29. The price is that a result carries no more than 15
    // significant digits.
    long double v = To15Digits(product);
    // trunc goes toward zero, so whole and fraction share the sign of v and one step of `away`
    // moves to the next whole number outward: -2.5 splits into -2 and -0.5, with away -1.
    long double whole = std::trunc(v);
    long double fraction = v - whole;
    long double away = v < 0 ? -1.0L : 1.0L;
    switch (mode) {
        case Mode::Truncate:
            break;
        case Mode::HalfAwayFromZero:
            if (std::fabs(fraction) >= 0.5L) whole += away;
            break;
        case Mode::HalfEven:
            // Only an exact half looks at the neighbour: 12.5 stays 12 because 12 is even, 13.5
            // becomes 14. For a negative odd whole fmod gives -1, hence the test against 0 and not
            // 1.
            if (std::fabs(fraction) > 0.5L ||
                (std::fabs(fraction) == 0.5L && std::fmod(whole, 2.0L) != 0.0L))
                whole += away;
            break;
    }
    return decimals >= 0 ? whole / scale : whole * scale;
}

}  // namespace

long double RoundDecimals(long double value, int decimals) {
    return RoundScaled(value, decimals, Mode::HalfAwayFromZero);
}

long double TruncateDecimals(long double value, int decimals) {
    return RoundScaled(value, decimals, Mode::Truncate);
}

// The sign flips because digit is a power of ten while RoundScaled counts decimals: digit -2 means
// 2 decimals, digit 1 means -1.
long double RoundTo(long double value, int digit) {
    return RoundScaled(value, -digit, Mode::HalfEven);
}

platform::Currency RoundTo(platform::Currency value, int digit) {
    int exponent = 4 + digit;  // the raw value counts ten-thousandths
    // From digit -4 downward the raw value has no finer digits to drop.
    if (exponent <= 0) return value;
    if (exponent > 18) return platform::Currency();  // beyond any int64 amount: rounds to 0
    // The step is one unit of the target digit in raw counts, 100 for cents. 10^18 is the largest
    // power of ten an int64_t holds, so the exponent limit above keeps this loop from overflowing.
    int64_t step = 1;
    for (int k = 0; k < exponent; ++k) step *= 10;
    int64_t raw = value.Raw();
    // Integer division truncates toward zero and the remainder takes the sign of raw. 12.3450 is
    // raw 123450: quotient 1234, remainder 50.
    int64_t quotient = raw / step;
    int64_t remainder = raw % step;
    // Twice the remainder is compared with the step, so a half is recognised without fractions.
    // For 12.3450 it is 100, equal to the step, and the even 1234 stays: 12.34. 12.3550 has the
    // odd quotient 1235 and becomes 12.36.
    int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
    // The direction comes from raw because the quotient may be 0 and have no sign: -0.0070 is raw
    // -70, quotient 0, twice 140, and must become -0.01.
    if (twice > step || (twice == step && quotient % 2 != 0)) quotient += raw < 0 ? -1 : 1;
    return platform::Currency::FromRaw(quotient * step);
}

// ---- Number masks -------------------------------------------------------------------

std::string FormatNumber(std::string_view mask, long double value, int width, bool hasValue) {
    std::string text = platform::FormatFloat(mask, hasValue ? double(value) : 0.0);
    if (!hasValue)
        for (char& c : text)
            if (c == '0') c = '?';
    // 256 becomes 0 and so means no width at all; -1 becomes 255.
    width &= 0xFF;
    if (width == 0) return text;
    size_t len = platform::CharLength(text);
    if (len < size_t(width)) return std::string(size_t(width) - len, ' ') + text;
    if (len > size_t(width)) return std::string(size_t(width), '?');
    return text;
}

std::string FormatMoney(long double value, int width) {
    return FormatNumber(NumberMasks[0], value, width, true);
}

std::string FormatPercent(long double value, int width) {
    return FormatNumber(NumberMasks[4], value, width, true);
}

std::string FormatInteger(int32_t value, int width) {
    return FormatNumber(NumberMasks[7], value, width, true);
}

std::string FormatCPF(std::string_view text) {
    if (text.size() != 11 || !IsDigits(text)) return std::string(text);
    std::string s(text);
    return s.substr(0, 3) + "." + s.substr(3, 3) + "." + s.substr(6, 3) + "-" + s.substr(9, 2);
}

std::string FormatCNPJ(std::string_view text) {
    if (text.size() != 14 || !IsDigits(text)) return std::string(text);
    std::string s(text);
    return s.substr(0, 2) + "." + s.substr(2, 3) + "." + s.substr(5, 3) + "/" + s.substr(8, 4) +
           "-" + s.substr(12, 2);
}

std::string FormatCPFCNPJ(std::string_view text) {
    // A CPF that already has its punctuation is 14 characters long and goes to FormatCNPJ, whose
    // digit test then hands it back unchanged.
    size_t len = platform::CharLength(text);
    if (len == 11) return FormatCPF(text);
    if (len == 14) return FormatCNPJ(text);
    return std::string(text);
}

// ---- File versions -------------------------------------------------------------------

namespace {

// Bounds-checked little-endian reads of a file; every failure is just "false", since a
// file without a readable version resource simply has version 0.0.0.0.
class BinaryFile {
public:
    explicit BinaryFile(const std::string& path) : in_(path, std::ios::binary) {
        if (in_) {
            in_.seekg(0, std::ios::end);
            auto end = in_.tellg();
            // When the size cannot be told it counts as 0, and Read then refuses any request for
            // one byte or more.
            size_ = end < 0 ? 0 : uint64_t(end);
        }
    }
    bool Read(uint64_t offset, void* dst, size_t n) {
        // The order matters: once offset is known not to exceed size_, the subtraction cannot
        // wrap, whereas offset + n could for values taken from a damaged file.
        if (!in_ || offset > size_ || n > size_ - offset) return false;
        in_.seekg(std::streamoff(offset));
        in_.read(static_cast<char*>(dst), std::streamsize(n));
        return bool(in_);
    }
    bool U16(uint64_t offset, uint32_t& out) {
        unsigned char b[2];
        if (!Read(offset, b, 2)) return false;
        // Building the number from single bytes gives the same result on any host byte order.
        // `out` is written only after a successful read.
        out = uint32_t(b[0]) | uint32_t(b[1]) << 8;
        return true;
    }
    bool U32(uint64_t offset, uint32_t& out) {
        unsigned char b[4];
        if (!Read(offset, b, 4)) return false;
        out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }

private:
    std::ifstream in_;
    uint64_t size_ = 0;
};

constexpr uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t kSubdirectoryFlag = 0x80000000;
// Limits the memory that a size field in the file can make ReadPeVersion allocate to 1 MiB.
constexpr uint32_t kMaxVersionResource = 1u << 20;

struct PeImage {
    BinaryFile& file;
    // File offset of the section table, whose headers are 40 bytes each.
    uint64_t sections = 0;
    uint32_t sectionCount = 0;

    // The file offset of a relative virtual address, when it lies in a section's data.
    bool RvaToOffset(uint32_t rva, uint64_t& offset) {
        for (uint32_t k = 0; k < sectionCount; ++k) {
            uint64_t s = sections + 40ull * k;
            uint32_t virtualSize, va, rawSize, rawPtr;
            if (!file.U32(s + 8, virtualSize) || !file.U32(s + 12, va) ||
                !file.U32(s + 16, rawSize) || !file.U32(s + 20, rawPtr))
                return false;
            // Either size may be the larger: the data in the file is padded to an alignment, while
            // memory may extend past it with zero-filled data.
            uint64_t span = std::max(virtualSize, rawSize);
            if (rva >= va && rva < uint64_t(va) + span) {
                if (rva - va >= rawSize) return false;  // uninitialised data, not in the file
                // With va 0x1000, rawSize 0x200 and rawPtr 0x400, the address 0x1010 lies at file
                // offset 0x410. 0x1250 is past the raw data and was refused above.
                offset = uint64_t(rawPtr) + (rva - va);
                return true;
            }
        }
        return false;
    }
};

// The OffsetToData of a resource directory's entry: the one with the given id, or the
// first entry when any id will do.
bool FindResourceEntry(BinaryFile& file, uint64_t dir, bool anyId, uint32_t id, uint32_t& data) {
    uint32_t named, ids;
    if (!file.U16(dir + 12, named) || !file.U16(dir + 14, ids)) return false;
    // Entries of 8 bytes follow the 16-byte directory header, named ones first. A damaged count
    // does no harm to the loop, which ends at the first read beyond the file.
    for (uint32_t k = 0; k < named + ids; ++k) {
        uint32_t name, offset;
        if (!file.U32(dir + 16 + 8ull * k, name) || !file.U32(dir + 20 + 8ull * k, offset))
            return false;
        // A named entry has its top bit set in this field, so it cannot match a small numeric id.
        if (anyId || name == id) {
            data = offset;
            return true;
        }
    }
    return false;
}

bool ReadPeVersion(BinaryFile& file, FileVersion& version) {
    unsigned char mz[2];
    uint32_t peOffset, peSignature;
    if (!file.Read(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return false;
    // Offset 0x3C of the DOS header holds the position of the PE header, and 0x4550 is "PE"
    // followed by two zero bytes, read as little-endian.
    if (!file.U32(0x3C, peOffset) || !file.U32(peOffset, peSignature) || peSignature != 0x4550)
        return false;

    // The COFF header follows the 4-byte signature and is 20 bytes long; the optional header comes
    // right after it.
    uint64_t coff = uint64_t(peOffset) + 4;
    uint64_t optional = coff + 20;
    uint32_t sectionCount, optionalSize, magic;
    if (!file.U16(coff + 2, sectionCount) || !file.U16(coff + 16, optionalSize) ||
        !file.U16(optional, magic))
        return false;
    uint64_t countAt, directories;
    if (magic == 0x10B) {         // PE32
        countAt = optional + 92;
        directories = optional + 96;
    } else if (magic == 0x20B) {  // PE32+
        // PE32+ has wider address fields, which moves the directory count and table 16 bytes
        // further than in PE32.
        countAt = optional + 108;
        directories = optional + 112;
    } else {
        return false;
    }
    uint32_t directoryCount, resourceRva;
    // The resource directory is the third 8-byte entry, at bytes 16 to 23 of the table. The count
    // must reach it and the optional header must contain it, or the bytes read would belong to
    // something else.
    if (!file.U32(countAt, directoryCount) || directoryCount < 3 ||
        directories + 24 > optional + optionalSize || !file.U32(directories + 16, resourceRva) ||
        resourceRva == 0)
        return false;

    PeImage image{file, optional + optionalSize, sectionCount};
    uint64_t resources;
    if (!image.RvaToOffset(resourceRva, resources)) return false;

    // Type, then name, then language: the first two levels lead to subdirectories, the
    // third to the data entry (RVA and size of the version block).
    uint32_t entry;
    // Directory offsets count from the start of the resources, not from the file. Each call
    // computes its directory from the old entry before overwriting it, so one variable serves all
    // three levels.
    if (!FindResourceEntry(file, resources, false, kVersionResourceType, entry) ||
        !(entry & kSubdirectoryFlag) ||
        !FindResourceEntry(file, resources + (entry & ~kSubdirectoryFlag), true, 0, entry) ||
        !(entry & kSubdirectoryFlag) ||
        !FindResourceEntry(file, resources + (entry & ~kSubdirectoryFlag), true, 0, entry) ||
        (entry & kSubdirectoryFlag))
        return false;
    uint32_t dataRva, dataSize;
    uint64_t data;
    // The data entry itself is located relative to the resources, but the address it holds is
    // relative to the image and needs the section lookup again.
    if (!file.U32(resources + entry, dataRva) || !file.U32(resources + entry + 4, dataSize) ||
        !image.RvaToOffset(dataRva, data))
        return false;

    std::vector<unsigned char> block(std::min(dataSize, kMaxVersionResource));
    if (!file.Read(data, block.data(), block.size())) return false;
    // No bounds check here: the loop below guarantees 16 bytes from `at`, which covers the reads
    // at +8 and +12.
    auto u32 = [&](size_t at) {
        return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
               uint32_t(block[at + 3]) << 24;
    };
    // The fixed file information (signature, structure version, version MS, version LS,
    // ...) follows the block's key on a 32-bit boundary.
    for (size_t at = 0; at + 16 <= block.size(); at += 4) {
        if (u32(at) == kFixedInfoSignature) {
            version.High = u32(at + 8);
            version.Low = u32(at + 12);
            return true;
        }
    }
    return false;
}

}  // namespace

FileVersion ReadFileVersion(const std::string& path) {
    BinaryFile file(path);
    FileVersion version;
    if (!ReadPeVersion(file, version)) return {};
    return version;
}

FileVersion StrToVersion(std::string_view text) {
    uint32_t parts[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (uint32_t& part : parts) {
        while (i < text.size() && (text[i] < '0' || text[i] > '9')) ++i;
        uint64_t value = 0;
        bool overflow = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // After an overflow the digits are still consumed, otherwise the rest of the run would
            // count as the next part: "5000000000.2" gives 0 and then 2.
            if (!overflow) {
                value = value * 10 + uint64_t(text[i] - '0');
                overflow = value > 2147483647u;  // the platform's integer conversion fails
            }
            ++i;
        }
        part = overflow ? 0 : uint32_t(value) & 0xFFFF;
    }
    // "v10.0.3 build 45" gives the parts 10, 0, 3, 45, so High is 655360 and Low is 196653.
    return {parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

std::string VersionToStr(FileVersion v) {
    return std::to_string(v.Major()) + "." + std::to_string(v.Minor()) + "." +
           std::to_string(v.Release()) + "." + std::to_string(v.Build());
}

int CompareVersion(FileVersion a, FileVersion b) {
    // The major number fills the upper half of the word, so one unsigned comparison orders major
    // first and minor second: 3.10 (0x3000A) is newer than 3.9 (0x30009).
    if (a.High != b.High) return a.High > b.High ? 1 : -1;
    if (a.Low != b.Low) return a.Low > b.Low ? 1 : -1;
    return 0;
}
