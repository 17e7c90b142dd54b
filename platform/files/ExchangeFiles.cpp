#include "platform/files/ExchangeFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace plat
{

Exchange exchangeFiles(const std::string& from, const std::string& to, std::string& error)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0)
        return Exchange::Exchanged;
    const int failure = errno;
    if (failure == ENOENT)
    {
        // No old file (or no new one, which the rename then tells): a rename that never replaces.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return Exchange::Moved;
        error = std::strerror(errno);
        return errno == EINVAL || errno == ENOSYS ? Exchange::Unsupported : Exchange::Failed;
    }
    error = std::strerror(failure);
    return failure == EINVAL || failure == ENOSYS || failure == ENOTSUP ? Exchange::Unsupported : Exchange::Failed;
}

} // namespace plat
