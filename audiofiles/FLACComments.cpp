#include "audiofiles/FLACComments.h"

#include "foundation/Log.h"
#include "audiofiles/TagWriteLock.h"
#include "platform/files/AtomicFile.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

struct ChainDeleter
{
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter
{
    void operator()(FLAC__Metadata_Iterator* iterator) const { FLAC__metadata_iterator_delete(iterator); }
};
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
struct SimpleIteratorDeleter
{
    void operator()(FLAC__Metadata_SimpleIterator* iterator) const { FLAC__metadata_simple_iterator_delete(iterator); }
};
using Chain = std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter>;
using SimpleIterator = std::unique_ptr<FLAC__Metadata_SimpleIterator, SimpleIteratorDeleter>;
using Iterator = std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter>;

// The original file, read through the C library.
size_t fileRead(void* ptr, size_t size, size_t count, FLAC__IOHandle handle)
{
    return std::fread(ptr, size, count, static_cast<FILE*>(handle));
}
int fileSeek(FLAC__IOHandle handle, FLAC__int64 offset, int whence)
{
    return ::fseeko(static_cast<FILE*>(handle), static_cast<off_t>(offset), whence);
}
FLAC__int64 fileTell(FLAC__IOHandle handle)
{
    return ::ftello(static_cast<FILE*>(handle));
}
int fileEof(FLAC__IOHandle handle)
{
    return std::feof(static_cast<FILE*>(handle));
}

// The new file, written beside the old one.
size_t newWrite(const void* ptr, size_t size, size_t count, FLAC__IOHandle handle)
{
    return static_cast<plat::AtomicFile*>(handle)->write(ptr, size * count) ? count : 0;
}
int newSeek(FLAC__IOHandle handle, FLAC__int64 offset, int whence)
{
    return static_cast<plat::AtomicFile*>(handle)->seek(offset, whence) ? 0 : -1;
}
FLAC__int64 newTell(FLAC__IOHandle handle)
{
    return static_cast<plat::AtomicFile*>(handle)->position();
}

// The comment block of the chain; a new one behind STREAMINFO when the file has none.
FLAC__StreamMetadata* commentBlock(FLAC__Metadata_Chain* chain)
{
    Iterator iterator(FLAC__metadata_iterator_new());
    if (!iterator)
        return nullptr;
    FLAC__metadata_iterator_init(iterator.get(), chain);
    do
    {
        if (FLAC__metadata_iterator_get_block_type(iterator.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            return FLAC__metadata_iterator_get_block(iterator.get());
    } while (FLAC__metadata_iterator_next(iterator.get()));

    FLAC__metadata_iterator_init(iterator.get(), chain);
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (!block)
        return nullptr;
    if (!FLAC__metadata_iterator_insert_block_after(iterator.get(), block))
    {
        FLAC__metadata_object_delete(block);
        return nullptr;
    }
    return block;
}

// Copies the whole original into the new file.
bool copyAll(FILE* from, plat::AtomicFile& to)
{
    if (::fseeko(from, 0, SEEK_SET) != 0)
        return false;
    std::vector<char> buffer(65536);
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), from)) > 0)
    {
        if (!to.write(buffer.data(), got))
            return false;
    }
    return !std::ferror(from);
}

// A comment read past its block's stated end must look like one: a field name of printable ASCII
// other than '=', then '='.
bool looksLikeComment(const std::string& text)
{
    const size_t equals = text.find('=');
    if (equals == 0 || equals == std::string::npos)
        return false;
    for (size_t i = 0; i < equals; ++i)
    {
        if (text[i] < 0x20 || text[i] > 0x7d)
            return false;
    }
    return true;
}

// The comments of the block whose header lies at offset and states length bytes, read by their
// own counts and sizes: where the stated length ends before them (a damaged header, or a count
// the block has no room for), those that follow and look like comments are read on, as far as
// the largest block could reach. False when they did not end within the block: what follows it
// cannot be trusted.
bool readCommentBlock(const std::string& path, off_t offset, uint32_t length, std::vector<std::string>& comments)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || ::fseeko(file.get(), 0, SEEK_END) != 0)
        return false;
    off_t at = offset + 4;
    const off_t blockEnd = at + static_cast<off_t>(length);
    const off_t end = std::min<off_t>(::ftello(file.get()), at + 0xFFFFFF);
    if (end < at || ::fseeko(file.get(), at, SEEK_SET) != 0)
        return false;
    auto bytes = [&](uint32_t count, std::string& to)
    {
        if (static_cast<off_t>(count) > end - at)
            return false;
        to.resize(count);
        if (count > 0 && std::fread(to.data(), 1, count, file.get()) != count)
            return false;
        at += static_cast<off_t>(count);
        return true;
    };
    auto number = [&](uint32_t& value)
    {
        std::string field;
        if (!bytes(4, field))
            return false;
        const auto* b = reinterpret_cast<const unsigned char*>(field.data());
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    };
    uint32_t vendorLength = 0, count = 0;
    std::string text;
    if (!number(vendorLength) || !bytes(vendorLength, text) || !number(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t size = 0;
        if (!number(size) || !bytes(size, text) || (at > blockEnd && !looksLikeComment(text)))
            return false;
        comments.push_back(text);
    }
    return at <= blockEnd;
}

} // namespace

namespace FLACComments
{

bool read(const std::string& path, std::vector<std::string>& comments)
{
    comments.clear();
    // Block by block, up to the first that cannot be read: a block whose stated length is wrong
    // makes the next "block" garbage, but not the blocks before it.
    SimpleIterator iterator(FLAC__metadata_simple_iterator_new());
    if (!iterator || !FLAC__metadata_simple_iterator_init(iterator.get(), path.c_str(), true, false))
        return false;
    do
    {
        if (FLAC__metadata_simple_iterator_get_block_type(iterator.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT &&
            !readCommentBlock(path, FLAC__metadata_simple_iterator_get_block_offset(iterator.get()),
                              FLAC__metadata_simple_iterator_get_block_length(iterator.get()), comments))
            break;
    } while (FLAC__metadata_simple_iterator_next(iterator.get()));
    return true;
}

bool write(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields)
{
    TagWriteLock lock(path);
    std::unique_ptr<FILE, FileCloser> original(std::fopen(path.c_str(), "rb"));
    Chain chain(FLAC__metadata_chain_new());
    const FLAC__IOCallbacks readCallbacks = {fileRead, nullptr, fileSeek, fileTell, fileEof, nullptr};
    if (!original || !chain ||
        !FLAC__metadata_chain_read_with_callbacks(chain.get(), original.get(), readCallbacks))
    {
        Log::warnf("%s: the FLAC metadata cannot be read", path.c_str());
        return false;
    }
    FLAC__StreamMetadata* block = commentBlock(chain.get());
    if (!block)
    {
        Log::warnf("%s: no room for the comments", path.c_str());
        return false;
    }
    for (const auto& [name, value] : fields)
    {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        // Checks the name and that the value is UTF-8; the entry then belongs to the block.
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(),
                                                                            value.c_str()))
        {
            Log::warnf("%s: the comment %s cannot be stored", path.c_str(), name.c_str());
            return false;
        }
        if (FLAC__metadata_object_vorbiscomment_remove_entries_matching(block, name.c_str()) < 0 ||
            !FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false))
        {
            std::free(entry.entry);
            Log::warnf("%s: the comment %s cannot be stored", path.c_str(), name.c_str());
            return false;
        }
    }

    plat::AtomicFile replacement;
    if (!replacement.open(path))
    {
        Log::warnf("%s: no new file can be made beside it", path.c_str());
        return false;
    }
    const FLAC__IOCallbacks newCallbacks = {nullptr, newWrite, newSeek, newTell, nullptr, nullptr};
    bool written;
    if (FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), true))
    {
        written = FLAC__metadata_chain_write_with_callbacks_and_tempfile(
            chain.get(), true, original.get(), readCallbacks, &replacement, newCallbacks);
    }
    else
    {
        // The metadata keeps its length (padding took up the change): rewritten in place, but in the
        // copy, so the original stays whole until the rename.
        written = copyAll(original.get(), replacement) &&
                  FLAC__metadata_chain_write_with_callbacks(chain.get(), true, &replacement, newCallbacks);
    }
    if (!written || !replacement.commit())
    {
        Log::warnf("%s: the comments could not be written (%s)", path.c_str(),
                         FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain.get())]);
        return false;
    }
    return true;
}

} // namespace FLACComments
