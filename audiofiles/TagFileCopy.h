// The copy of a track file's bytes into the new file a tag write makes beside it. Pieces that are
// all zero are skipped on the output rather than written, so that a sparse file (a recording
// whose silence the file system keeps as holes) stays sparse and a copy of gigabytes of holes
// costs no disk; the last piece is always written, so the new file is never shorter.
#pragma once

#include <cstdint>
#include <vector>

namespace QV::GP
{
class Stream;
}

// Copies count bytes from in's position to out's, both moving on; false on a short read or write.
// buffer is the caller's, reused between calls.
bool copyTagFileBytes(QV::GP::Stream& out, QV::GP::Stream& in, int64_t count, std::vector<char>& buffer);
