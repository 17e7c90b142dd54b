// How far the reading of a file for parsing has come, for a progress bar: the bytes read so far
// and the file's size, told on the thread that reads, each time the parser takes a block.
#pragma once

#include <cstdint>
#include <functional>

namespace QV::XML
{

using ReadProgress = std::function<void(uint64_t read, uint64_t total)>;

// The observer of the calling thread's file reads; an empty function clears it.
void setReadProgress(ReadProgress observer);

// Sets an observer for the length of a scope and clears it at its end.
class ScopedReadProgress
{
public:
    explicit ScopedReadProgress(ReadProgress observer) { setReadProgress(std::move(observer)); }
    ~ScopedReadProgress() { setReadProgress({}); }
    ScopedReadProgress(const ScopedReadProgress&) = delete;
    ScopedReadProgress& operator=(const ScopedReadProgress&) = delete;
};

} // namespace QV::XML
