#include "collection/TrackSearchText.h"

#include <cstring>
#include <limits>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

void appendUtf8(std::uint32_t c, std::string& out)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
        return;
    }
    // Lead byte and continuation count, up to the six-byte form for 31-bit values.
    int more = 1;
    std::uint32_t lead = 0xC0;
    if (c >= 0x800)
        more = 2, lead = 0xE0;
    if (c >= 0x10000)
        more = 3, lead = 0xF0;
    if (c >= 0x200000)
        more = 4, lead = 0xF8;
    if (c >= 0x4000000)
        more = 5, lead = 0xFC;
    out += static_cast<char>(lead | (c >> (6 * more)));
    for (int i = more - 1; i >= 0; --i)
        out += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
}

// Whether the bytes between the first and the last agree; a loop, since most words are a few
// bytes long and a call to memcmp costs more than comparing them.
bool sameBytes(const char* text, const char* word, size_t count)
{
    for (size_t k = 1; k + 1 < count; ++k)
        if (text[k] != word[k])
            return false;
    return true;
}

// Where the word (not empty) first occurs in the text, or null. A search calls this once for
// each of 100,000 tracks on about two hundred bytes, or once for a run of many tracks' texts:
// memmem prepares the word for every call, and std::string_view::find calls memchr and memcmp
// at every occurrence of the first byte, which both cost more than the scan. With SSE2, sixteen
// positions at a time are tested for the word's first and last byte, and only where both agree
// are the bytes between compared.
const char* findBytes(const char* text, size_t length, const char* word, size_t count)
{
    if (count > length)
        return nullptr;
    if (count == 1)
        return static_cast<const char*>(std::memchr(text, word[0], length));
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(word[0]);
    const __m128i last = _mm_set1_epi8(word[count - 1]);
    for (; i + count - 1 + 16 <= length; i += 16)
    {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + count - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
        while (mask != 0)
        {
            const char* at = text + i + static_cast<size_t>(__builtin_ctz(mask));
            if (sameBytes(at, word, count))
                return at;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + count <= length; ++i)
        if (text[i] == word[0] && text[i + count - 1] == word[count - 1] && sameBytes(text + i, word, count))
            return text + i;
    return nullptr;
}

bool containsBytes(const char* text, size_t length, const char* word, size_t count)
{
    return findBytes(text, length, word, count) != nullptr;
}

// One scratch buffer per thread: setters run for every field of every track read from a file.
std::string& scratch()
{
    static thread_local std::string s_folded;
    s_folded.clear();
    return s_folded;
}

} // namespace

std::atomic<std::uint64_t> TrackSearchText::s_generation{0};

namespace
{

// The texts behind the latest rises of the generation, the one of rise g at g % kKept: a
// collection edited now and then brings its copy up to date by copying those alone. Plain
// data set up before any code runs and never torn down, since a track may change its texts
// while the program ends.
constexpr std::uint64_t kKept = 16384;
struct ChangeLog
{
    std::mutex lock;
    const TrackSearchText* texts[kKept] = {};
};
constinit ChangeLog s_changes;

} // namespace

bool TrackSearchText::changesSince(std::uint64_t from, std::uint64_t to, std::vector<const TrackSearchText*>& changed)
{
    std::lock_guard lock(s_changes.lock);
    // The rises after `from` are kept while fewer than kKept came after them.
    const std::uint64_t now = s_generation.load(std::memory_order_relaxed);
    if (from > to || to > now || now - from > kKept)
        return false;
    for (std::uint64_t rise = from + 1; rise <= to; ++rise)
        changed.push_back(s_changes.texts[rise % kKept]);
    return true;
}

TrackSearchText::TrackSearchText() : m_text(eSlotCount, '\0')
{
    m_data = m_text.data();
    m_size = static_cast<std::uint32_t>(m_text.size());
    for (size_t i = 0; i < m_ends.size(); ++i)
        m_ends[i] = static_cast<std::uint32_t>(i);
}

bool TrackSearchText::fold(const wchar_t* chars, int count, std::string& out)
{
    for (int i = 0; i < count; ++i)
    {
        if (chars[i] <= 0)
            return false;
        const wchar_t c = String::toUpperChar(chars[i]);
        if (c <= 0)
            return false;
        appendUtf8(static_cast<std::uint32_t>(c), out);
    }
    return true;
}

void TrackSearchText::set(int slot, const String& text)
{
    std::string& folded = scratch();
    const bool held = fold(text.getBuffer(), text.getLength(), folded);
    replace(slot, folded, held);
}

void TrackSearchText::setPath(const std::string& path)
{
    // Read up to the first zero, as the conversion to String does. ASCII converts to itself,
    // so only a path with other bytes goes through the conversion.
    const char* chars = path.c_str();
    const size_t length = std::strlen(chars);
    std::string& folded = scratch();
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(chars[i]) < 0x80;
    if (!ascii)
    {
        const String converted(chars);
        replace(eSlotFile, folded, fold(converted.getBuffer(), converted.getLength(), folded));
        return;
    }
    for (size_t i = 0; i < length; ++i)
    {
        const char c = chars[i];
        folded += c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
    }
    replace(eSlotFile, folded, true);
}

void TrackSearchText::replace(int slot, const std::string& folded, bool held)
{
    const size_t start = begin(slot);
    const size_t oldLength = m_ends[static_cast<size_t>(slot)] - start;
    held = held && m_text.size() - oldLength + folded.size() <= std::numeric_limits<std::uint32_t>::max();
    const size_t newLength = held ? folded.size() : 0;
    m_text.replace(start, oldLength, folded.data(), newLength);
    m_data = m_text.data();
    m_size = static_cast<std::uint32_t>(m_text.size());
    for (size_t i = static_cast<size_t>(slot); i < m_ends.size(); ++i)
        m_ends[i] = static_cast<std::uint32_t>(m_ends[i] - oldLength + newLength);
    const auto bit = static_cast<std::uint16_t>(1u << slot);
    m_unheld = static_cast<std::uint16_t>(held ? (m_unheld & ~bit) : (m_unheld | bit));
    if (m_copied)
    {
        m_copied = false;
        // The rise and its text together: whoever reads the generation finds the text kept.
        std::lock_guard lock(s_changes.lock);
        const std::uint64_t rise = s_generation.load(std::memory_order_relaxed) + 1;
        s_changes.texts[rise % kKept] = this;
        s_generation.store(rise, std::memory_order_release);
    }
}

int TrackSearchText::contains(int slot, std::string_view folded) const
{
    const char* start = m_data;
    size_t length = m_size;
    if (slot == eSlotAll)
    {
        if (m_unheld != 0)
            return -1;
    }
    else
    {
        if ((m_unheld >> slot) & 1)
            return -1;
        start += begin(slot);
        length = m_ends[static_cast<size_t>(slot)] - begin(slot);
    }
    return containsBytes(start, length, folded.data(), folded.size()) ? 1 : 0;
}

int TrackSearchText::contains(const char* fields, size_t length, std::uint16_t unheld, int slot,
                              std::string_view folded)
{
    if (slot == eSlotAll)
        return unheld != 0 ? -1 : (containsBytes(fields, length, folded.data(), folded.size()) ? 1 : 0);
    if ((unheld >> slot) & 1)
        return -1;
    // The slot's field follows as many zero bytes as its number.
    const char* start = fields;
    const char* end = fields + length;
    for (int k = 0; k < slot && start < end; ++k)
    {
        const void* zero = std::memchr(start, 0, static_cast<size_t>(end - start));
        if (zero == nullptr)
            return 0;
        start = static_cast<const char*>(zero) + 1;
    }
    const void* zero = start < end ? std::memchr(start, 0, static_cast<size_t>(end - start)) : nullptr;
    const size_t fieldLength = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - start) : 0;
    return containsBytes(start, fieldLength, folded.data(), folded.size()) ? 1 : 0;
}

const char* TrackSearchText::find(const char* text, size_t length, std::string_view folded)
{
    return findBytes(text, length, folded.data(), folded.size());
}
