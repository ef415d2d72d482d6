#include "ExeInfo.h"

#include "Bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace bncs {
namespace {

constexpr off_t kMaxImageSize = off_t(256) << 20;

// Bounds-checked little-endian reads: every access of the parser goes through here.
class Reader
{
public:
    explicit Reader(std::span<const uint8_t> data) : m_data(data) {}

    bool has(uint64_t offset, uint64_t length) const
    {
        return offset <= m_data.size() && length <= m_data.size() - offset;
    }
    std::optional<uint16_t> u16(uint64_t offset) const
    {
        if (!has(offset, 2))
            return std::nullopt;
        return getLe16(m_data.data() + offset);
    }
    std::optional<uint32_t> u32(uint64_t offset) const
    {
        if (!has(offset, 4))
            return std::nullopt;
        return getLe32(m_data.data() + offset);
    }
    const uint8_t* at(uint64_t offset) const { return m_data.data() + offset; }

private:
    std::span<const uint8_t> m_data;
};

struct Section
{
    uint32_t virtualAddress;
    uint32_t rawOffset;
};

std::optional<Section> findResourceSection(const Reader& r)
{
    const auto peOffset = r.u32(0x3C);
    if (!peOffset)
        return std::nullopt;
    const uint64_t coff = *peOffset;
    const auto sectionCount = r.u16(coff + 6);
    const auto optionalSize = r.u16(coff + 20);
    if (!sectionCount || !optionalSize)
        return std::nullopt;

    // Section headers are taken to follow the data directories directly, not
    // SizeOfOptionalHeader, which is how the servers' tool reads the image.
    uint64_t sections = coff + 24;
    if (*optionalSize > 0) {
        const auto magic = r.u16(sections);
        if (!magic)
            return std::nullopt;
        uint64_t fixedPart;
        if (*magic == 0x10B)
            fixedPart = 96;
        else if (*magic == 0x20B)
            fixedPart = 112;
        else
            return std::nullopt;
        const auto directories = r.u32(sections + fixedPart - 4);
        if (!directories)
            return std::nullopt;
        sections += fixedPart + 8 * uint64_t(*directories);
    }

    for (uint32_t i = 0; i < *sectionCount; ++i) {
        const uint64_t header = sections + 40 * uint64_t(i);
        if (!r.has(header, 40))
            return std::nullopt;
        if (std::memcmp(r.at(header), ".rsrc\0\0\0", 8) == 0)
            return Section{*r.u32(header + 12), *r.u32(header + 20)};
    }
    return std::nullopt;
}

// The OffsetToData of entry `index` of a resource directory, or of the entry
// whose id is `id` when id >= 0.
std::optional<uint32_t> directoryEntry(const Reader& r, uint64_t directory, int id)
{
    const auto named = r.u16(directory + 12);
    const auto ids = r.u16(directory + 14);
    if (!named || !ids)
        return std::nullopt;
    const uint32_t count = uint32_t(*named) + *ids;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = directory + 16 + 8 * uint64_t(i);
        const auto name = r.u32(entry);
        const auto offset = r.u32(entry + 4);
        if (!name || !offset)
            return std::nullopt;
        if (id < 0 || *name == uint32_t(id))
            return offset;
    }
    return std::nullopt;
}

} // namespace

std::optional<uint32_t> peProductVersion(std::span<const uint8_t> image)
{
    const Reader r(image);
    const auto rsrc = findResourceSection(r);
    if (!rsrc)
        return std::nullopt;
    constexpr uint32_t kSubdirectory = 0x80000000u;
    const uint64_t base = rsrc->rawOffset;

    const auto type = directoryEntry(r, base, 16); // RT_VERSION
    if (!type || !(*type & kSubdirectory))
        return std::nullopt;
    const auto name = directoryEntry(r, base + (*type & ~kSubdirectory), -1);
    if (!name || !(*name & kSubdirectory))
        return std::nullopt;
    const auto language = directoryEntry(r, base + (*name & ~kSubdirectory), -1);
    if (!language || (*language & kSubdirectory))
        return std::nullopt;
    const auto dataRva = r.u32(base + *language);
    if (!dataRva)
        return std::nullopt;

    // Skip the VS_VERSIONINFO header and its UTF-16 key to reach the fixed info.
    const int64_t offset = int64_t(base) + int64_t(*dataRva) - int64_t(rsrc->virtualAddress) + 0x26;
    if (offset < 0)
        return std::nullopt;
    const uint64_t fixed = (uint64_t(offset) + 3) & ~uint64_t(3);
    const auto signature = r.u32(fixed);
    const auto productMs = r.u32(fixed + 16);
    const auto productLs = r.u32(fixed + 20);
    if (!signature || *signature != 0xFEEF04BD || !productMs || !productLs)
        return std::nullopt;
    return (((*productMs >> 16) & 0xFF) << 24) | ((*productMs & 0xFF) << 16)
        | (((*productLs >> 16) & 0xFF) << 8) | (*productLs & 0xFF);
}

int exeInfo(const char* file, char* buffer, size_t size, uint32_t* version, int platform)
{
    if (!file || !buffer || size == 0 || !version)
        return 0;
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    std::vector<uint8_t> image;
    bool readOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0
        && st.st_size <= kMaxImageSize;
    if (readOk) {
        image.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < image.size()) {
            const ssize_t n = ::read(fd, image.data() + got, image.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        image.resize(got);
    }
    ::close(fd);
    if (!readOk)
        return 0;

    std::optional<uint32_t> found;
    if (platform == 1) {
        found = peProductVersion(image);
        if (!found)
            return 0;
    } else if (platform == 2 || platform == 3) {
        if (image.size() < 4)
            return 0;
        found = getLe32(image.data() + image.size() - 4);
    }
    // Other platform codes have no version to report; the text is still given.

    const char* name = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    struct tm utc;
    const time_t mtime = st.st_mtime;
    if (!::gmtime_r(&mtime, &utc))
        return 0;
    const int length = std::snprintf(buffer, size, "%s %02d/%02d/%02d %02d:%02d:%02d %lld", name,
                                     utc.tm_mon + 1, utc.tm_mday, utc.tm_year % 100, utc.tm_hour,
                                     utc.tm_min, utc.tm_sec, static_cast<long long>(st.st_size));
    if (length <= 0)
        return 0;
    if (found)
        *version = *found;
    return length;
}

} // namespace bncs
