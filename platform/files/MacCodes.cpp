/*
 * Stores two 32-bit codes as separate four-byte extended attributes and reads them back, most
 * significant byte first whatever the machine's byte order.
 */
#include "platform/files/MacCodes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>

namespace plat
{

namespace
{

constexpr const char* cTypeAttr = "user.disqora.type";
constexpr const char* cCreatorAttr = "user.disqora.creator";

uint32_t readCode(const std::string& path, const char* attr)
{
    unsigned char b[4];
    // An attribute longer than the buffer fails and a shorter one returns fewer bytes; both read
    // as 0, like an absent one.
    if (::getxattr(path.c_str(), attr, b, sizeof b) != 4)
        return 0;
    // The bytes 54 45 58 54 ("TEXT") give 0x54455854.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

bool writeCode(const std::string& path, const char* attr, uint32_t code)
{
    const unsigned char b[4] = {static_cast<unsigned char>(code >> 24),
                                static_cast<unsigned char>(code >> 16), static_cast<unsigned char>(code >> 8),
                                static_cast<unsigned char>(code)};
    if (::setxattr(path.c_str(), attr, b, sizeof b, 0) == 0)
        return true;
    // These errors mean that the attribute cannot be stored here, which counts as success; others,
    // such as a full disk, are reported.
    return errno == ENOTSUP || errno == EPERM || errno == EACCES || errno == EROFS;
}

} // namespace

bool readMacCodes(const std::string& path, uint32_t& type, uint32_t& creator)
{
    struct stat st;
    // Asked first because readCode returns 0 both for a missing file and for a missing attribute.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    type = readCode(path, cTypeAttr);
    creator = readCode(path, cCreatorAttr);
    return true;
}

bool writeMacCodes(const std::string& path, uint32_t type, uint32_t creator)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    // If the type fails, the creator is not tried.
    return writeCode(path, cTypeAttr, type) && writeCode(path, cCreatorAttr, creator);
}

} // namespace plat
