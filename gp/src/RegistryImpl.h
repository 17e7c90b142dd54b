// The implementation behind the static Registry facade.
#pragma once

#include "gp/src/Registry.h"

#include <memory>

namespace plat::prefs
{
class PrefsFile;
}

namespace QV::GP::DETAIL
{

class IRegistryImpl
{
public:
    virtual ~IRegistryImpl() = default;
    virtual bool get(const char* key, const std::string& def, std::string& value,
                     Registry::eGetMode mode) = 0;
    virtual bool get(const char* key, int def, int& value, Registry::eGetMode mode) = 0;
    virtual bool get(const char* key, unsigned int def, unsigned int& value, Registry::eGetMode mode) = 0;
    virtual bool get(const char* key, float def, float& value, Registry::eGetMode mode) = 0;
    virtual bool set(const char* key, const std::string& value, Registry::eSetMode mode) = 0;
    virtual bool set(const char* key, int value, Registry::eSetMode mode) = 0;
    virtual bool set(const char* key, unsigned int value, Registry::eSetMode mode) = 0;
    virtual bool set(const char* key, float value, Registry::eSetMode mode) = 0;
    virtual bool remove(const char* key, Registry::eSetMode mode) = 0;
    virtual bool removeSubKey(const char* key, Registry::eSetMode mode) = 0;
    virtual bool removeAll(Registry::eSetMode mode) = 0;
    virtual bool flush() = 0;
};

// The registry over the platform preferences service: one domain file for the current user
// and one for all users. Unsigned and float values travel as the same 32 bits through the
// integer operations, so they read back exactly as written.
class CFRegistryImpl : public IRegistryImpl
{
public:
    CFRegistryImpl();
    ~CFRegistryImpl() override;

    // Takes the domain and loads its stored values; false when the domain is not a plain
    // file name or a stored file could not be read.
    bool init(const char* domain);
    void deInit();
    bool isLinkedToExecutable() const { return true; }

    bool get(const char* key, const std::string& def, std::string& value, Registry::eGetMode mode) override;
    bool get(const char* key, int def, int& value, Registry::eGetMode mode) override;
    bool get(const char* key, unsigned int def, unsigned int& value, Registry::eGetMode mode) override;
    bool get(const char* key, float def, float& value, Registry::eGetMode mode) override;
    bool set(const char* key, const std::string& value, Registry::eSetMode mode) override;
    bool set(const char* key, int value, Registry::eSetMode mode) override;
    bool set(const char* key, unsigned int value, Registry::eSetMode mode) override;
    bool set(const char* key, float value, Registry::eSetMode mode) override;
    bool remove(const char* key, Registry::eSetMode mode) override;
    bool removeSubKey(const char* key, Registry::eSetMode mode) override;
    bool removeAll(Registry::eSetMode mode) override;
    bool flush() override;

private:
    plat::prefs::PrefsFile* fileFor(Registry::eSetMode mode) const;

    int32_t m_iInitialised = 0;
    std::unique_ptr<plat::prefs::PrefsFile> m_pUser;
    std::unique_ptr<plat::prefs::PrefsFile> m_pAllUsers;
};

} // namespace QV::GP::DETAIL
