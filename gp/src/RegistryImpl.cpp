/*
 * Keeps settings in two preferences files, one for the user and one for all users, and picks
 * between them by the mode of each call. init() creates both file objects and m_iInitialised
 * records that they exist; the other operations test it before they use the pointers. Unsigned and
 * float calls convert their bits and go through the integer overloads. File errors pass through
 * report() to standard error and into a short locked list that Registry::takeProblems() empties.
 */
#include "gp/src/RegistryImpl.h"

#include "platform/prefs/PrefsFile.h"

#include <bit>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace QV::GP::DETAIL
{

namespace
{

// Guards s_problems only, between report() and takeProblems(); it does not serialise registry
// calls.
std::mutex s_problemsLock;
std::vector<std::string> s_problems;

// Values never reach the log: the domain may hold the hash of the terminal-mode password.
void report(const std::string& error)
{
    // Printed before the size check, so a problem that no longer fits in the list still reaches
    // standard error.
    std::fprintf(stderr, "Registry: %s\n", error.c_str());
    std::lock_guard<std::mutex> hold(s_problemsLock);
    // A few are enough to tell; a registry failing on every write must not grow without end.
    if (s_problems.size() < 16)
        s_problems.push_back(error);
}

// The domain names a file in a preferences folder, so it must be a plain file name.
bool isPlainName(const std::string& domain)
{
    return !domain.empty() && domain != "." && domain != ".." && domain.find('/') == std::string::npos;
}

// Looks in the user's domain, the all-users domain or both, as the mode says; a value of
// another type counts as not found.
template <typename T>
bool lookup(const plat::prefs::PrefsFile& user, const plat::prefs::PrefsFile& allUsers, const char* key,
            Registry::eGetMode mode, T& value)
{
    const plat::prefs::PrefsFile* places[2] = {nullptr, nullptr};
    if (mode == Registry::eGetUser || mode == Registry::eGetUserOrAllUsers)
        places[0] = &user;
    if (mode == Registry::eGetAllUsers || mode == Registry::eGetUserOrAllUsers)
        places[1] = &allUsers;
    // The user's file comes first, so its value wins when both hold the key. If it holds text and
    // the all-users file holds the integer 5, an integer lookup in both skips the text and finds
    // 5.
    for (const plat::prefs::PrefsFile* place : places)
    {
        if (place == nullptr)
            continue;
        const std::optional<plat::prefs::Value> stored = place->get(key);
        if (stored && std::holds_alternative<T>(*stored))
        {
            value = std::get<T>(*stored);
            return true;
        }
    }
    // `value` is untouched on this path; the callers supply the default.
    return false;
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares PrefsFile,
// and unique_ptr needs the full type to delete it.
CFRegistryImpl::CFRegistryImpl() = default;

CFRegistryImpl::~CFRegistryImpl()
{
    deInit();
}

bool CFRegistryImpl::init(const char* domain)
{
    // The old files go first, so the two early exits below leave the object closed.
    deInit();
    const std::string name = domain != nullptr ? domain : "";
    if (!isPlainName(name))
    {
        report("\"" + name + "\" is not a usable preferences domain");
        return false;
    }
    const std::string userFolder = plat::prefs::userFolder();
    if (userFolder.empty())
    {
        report("no home folder to keep the user's preferences in");
        return false;
    }
    const std::string file = name + ".prefs";
    // The user's file may hold a password hash: only the user reads it.
    m_pUser = std::make_unique<plat::prefs::PrefsFile>(userFolder + "/" + file, 0600);
    m_pAllUsers = std::make_unique<plat::prefs::PrefsFile>(plat::prefs::allUsersFolder() + "/" + file, 0644);
    // Must be set before flush(), which refuses a closed object. If a file then fails to load,
    // init() answers false but the object stays open on the new domain.
    m_iInitialised = 1;
    return flush();
}

void CFRegistryImpl::deInit()
{
    m_pUser.reset();
    m_pAllUsers.reset();
    m_iInitialised = 0;
}

// The result is null while closed, so callers test m_iInitialised first. Ownership stays with this
// object.
plat::prefs::PrefsFile* CFRegistryImpl::fileFor(Registry::eSetMode mode) const
{
    return mode == Registry::eSetUser ? m_pUser.get() : m_pAllUsers.get();
}

bool CFRegistryImpl::get(const char* key, const std::string& def, std::string& value, Registry::eGetMode mode)
{
    value = def;
    return m_iInitialised != 0 && key != nullptr && lookup(*m_pUser, *m_pAllUsers, key, mode, value);
}

bool CFRegistryImpl::get(const char* key, int def, int& value, Registry::eGetMode mode)
{
    value = def;
    // lookup() takes the wanted type from this variable, so it must be the int32_t that set()
    // stores.
    int32_t stored = 0;
    if (m_iInitialised == 0 || key == nullptr || !lookup(*m_pUser, *m_pAllUsers, key, mode, stored))
        return false;
    value = stored;
    return true;
}

// 4294967295 is stored as -1 and converts back to 4294967295. The default makes the same round
// trip, so a failed lookup still yields `def` exactly.
bool CFRegistryImpl::get(const char* key, unsigned int def, unsigned int& value, Registry::eGetMode mode)
{
    int bits = 0;
    const bool ok = get(key, std::bit_cast<int>(def), bits, mode);
    value = std::bit_cast<unsigned int>(bits);
    return ok;
}

// 1.0f is stored as the integer 1065353216. Nothing marks it as a float, so an integer get() of
// that key succeeds and returns 1065353216.
bool CFRegistryImpl::get(const char* key, float def, float& value, Registry::eGetMode mode)
{
    int bits = 0;
    const bool ok = get(key, std::bit_cast<int>(def), bits, mode);
    value = std::bit_cast<float>(bits);
    return ok;
}

bool CFRegistryImpl::set(const char* key, const std::string& value, Registry::eSetMode mode)
{
    if (m_iInitialised == 0 || key == nullptr || *key == '\0')
        return false;
    std::string error;
    if (!fileFor(mode)->set(key, value, error))
    {
        report(error);
        return false;
    }
    return true;
}

bool CFRegistryImpl::set(const char* key, int value, Registry::eSetMode mode)
{
    if (m_iInitialised == 0 || key == nullptr || *key == '\0')
        return false;
    std::string error;
    if (!fileFor(mode)->set(key, static_cast<int32_t>(value), error))
    {
        report(error);
        return false;
    }
    return true;
}

bool CFRegistryImpl::set(const char* key, unsigned int value, Registry::eSetMode mode)
{
    return set(key, std::bit_cast<int>(value), mode);
}

bool CFRegistryImpl::set(const char* key, float value, Registry::eSetMode mode)
{
    return set(key, std::bit_cast<int>(value), mode);
}

bool CFRegistryImpl::remove(const char* key, Registry::eSetMode mode)
{
    if (m_iInitialised == 0 || key == nullptr)
        return false;
    std::string error;
    if (!fileFor(mode)->remove(key, error))
    {
        // An empty error means the key was not there, which gives false but is not a problem to
        // report.
        if (!error.empty())
            report(error);
        return false;
    }
    return true;
}

bool CFRegistryImpl::removeSubKey(const char* key, Registry::eSetMode mode)
{
    return remove(key, mode); // the store is flat
}

bool CFRegistryImpl::removeAll(Registry::eSetMode mode)
{
    if (m_iInitialised == 0)
        return false;
    std::string error;
    if (!fileFor(mode)->removeAll(error))
    {
        report(error);
        return false;
    }
    return true;
}

bool CFRegistryImpl::flush()
{
    if (m_iInitialised == 0)
        return false;
    bool ok = true;
    // Both files are loaded even when the first one fails, so a damaged user file does not hold
    // back the all-users values.
    for (plat::prefs::PrefsFile* file : {m_pUser.get(), m_pAllUsers.get()})
    {
        std::string error;
        if (!file->load(error))
        {
            report(error);
            ok = false;
        }
    }
    return ok;
}

} // namespace QV::GP::DETAIL

namespace QV::GP
{

std::vector<std::string> Registry::takeProblems()
{
    std::lock_guard<std::mutex> hold(DETAIL::s_problemsLock);
    // Takes and empties the list in one step under the lock, so no problem is returned twice and
    // the list has room again.
    return std::exchange(DETAIL::s_problems, {});
}

} // namespace QV::GP
