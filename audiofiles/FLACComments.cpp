#include "audiofiles/FLACComments.h"

#include "foundation/Log.h"
#include "audiofiles/TagWriteLock.h"
#include "platform/files/AtomicFile.h"

#include <FLAC/metadata.h>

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
struct BlockDeleter
{
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using Chain = std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter>;
using SimpleIterator = std::unique_ptr<FLAC__Metadata_SimpleIterator, SimpleIteratorDeleter>;
using Block = std::unique_ptr<FLAC__StreamMetadata, BlockDeleter>;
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

void append(const FLAC__StreamMetadata& block, std::vector<std::string>& comments)
{
    const FLAC__StreamMetadata_VorbisComment& comment = block.data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < comment.num_comments; ++i)
    {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = comment.comments[i];
        comments.emplace_back(reinterpret_cast<const char*>(entry.entry), entry.length);
    }
}

// Block by block up to the first that cannot be read: a block whose stated length runs into the
// audio (the next "block" is then garbage) fails the whole chain, but not the comments before it.
bool readUpToDamage(const std::string& path, std::vector<std::string>& comments)
{
    SimpleIterator iterator(FLAC__metadata_simple_iterator_new());
    if (!iterator || !FLAC__metadata_simple_iterator_init(iterator.get(), path.c_str(), true, false))
        return false;
    do
    {
        if (FLAC__metadata_simple_iterator_get_block_type(iterator.get()) != FLAC__METADATA_TYPE_VORBIS_COMMENT)
            continue;
        const Block block(FLAC__metadata_simple_iterator_get_block(iterator.get()));
        if (!block)
            break;
        append(*block, comments);
    } while (FLAC__metadata_simple_iterator_next(iterator.get()));
    return true;
}

} // namespace

namespace FLACComments
{

bool read(const std::string& path, std::vector<std::string>& comments)
{
    comments.clear();
    Chain chain(FLAC__metadata_chain_new());
    if (!chain)
        return false;
    if (!FLAC__metadata_chain_read(chain.get(), path.c_str()))
        return readUpToDamage(path, comments);
    Iterator iterator(FLAC__metadata_iterator_new());
    if (!iterator)
        return false;
    FLAC__metadata_iterator_init(iterator.get(), chain.get());
    do
    {
        if (FLAC__metadata_iterator_get_block_type(iterator.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            append(*FLAC__metadata_iterator_get_block(iterator.get()), comments);
    } while (FLAC__metadata_iterator_next(iterator.get()));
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
