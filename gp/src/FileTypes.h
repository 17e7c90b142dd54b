// File type descriptions, groups and their handles; the registry is FileTypeManager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QV::GP
{

// A Mac four-character code, first character in the most significant byte.
using FileTypeMacMagic = uint32_t;
constexpr FileTypeMacMagic cMAC_MAGIC_ANY = 0x3F3F3F3F; // '????'

struct FileTypeDescr;
struct FileTypeGroupDescr;

// Copied by value, compared by identity; null reads as the unknown type.
using FileTypeHandle = FileTypeDescr*;

class FileTypeGroupHandle
{
public:
    FileTypeGroupHandle() = default;
    FileTypeGroupHandle(std::nullptr_t) {}
    FileTypeGroupHandle(FileTypeGroupDescr* group) : m_pGroup(group) {}
    // The type's own group; null for a null type.
    FileTypeGroupHandle(FileTypeDescr* type);

    FileTypeGroupDescr* get() const { return m_pGroup; }
    FileTypeGroupDescr* operator->() const { return m_pGroup; }
    explicit operator bool() const { return m_pGroup != nullptr; }
    bool operator==(const FileTypeGroupHandle& other) const = default;

private:
    FileTypeGroupDescr* m_pGroup = nullptr;
};

struct FileTypeDescr
{
    std::string m_strSingular;
    std::string m_strPlural;
    std::vector<std::string> m_collExtensions;     // without the dot; the first is the default
    std::vector<FileTypeMacMagic> m_collMacMagics; // the first is the default
    FileTypeGroupDescr* m_pOwnGroup = nullptr;
};

struct FileTypeGroupDescr
{
    std::string m_strSingular;
    std::string m_strPlural;
    std::vector<FileTypeHandle> m_collMembers; // in the order added; may repeat

    const std::vector<FileTypeHandle>& getMembers() const { return m_collMembers; }
    // The description behind a member handle; the unknown type's for null.
    static const FileTypeDescr& getProxy2(FileTypeHandle member);
    const std::vector<std::string>& getExtensionsOf(size_t member) const;
};

} // namespace QV::GP
