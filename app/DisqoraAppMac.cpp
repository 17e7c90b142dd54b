/*
 * Answers the application's platform questions by calling the plat helpers and turning their
 * results into the program's own types. Folders arrive as POSIX text and leave as FileName objects
 * in HFS notation, and a missing folder is caught before any text is appended to it. External
 * programs are started through a script written to the temporary folder. The start-up at the end
 * wraps the studio's own init and loads the collection while the output is muted.
 */
#include "app/DisqoraAppMac.h"

#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/FourCharCode.h"
#include "gp/src/Registry.h"
#include "gp/src/SystemInfo.h"
#include "platform/files/StandardFolders.h"
#include "platform/power/Battery.h"
#include "platform/process/ProcessPaths.h"
#include "platform/process/ScriptLaunch.h"
#include "platform/time/LocalTime.h"
#include "uia/src/draw/ResourceMap.h"

#include <cstring>
#include <ctime>

namespace
{

// Callers append the closing slash themselves; none is added here.
QV::GP::FileName folderName(const std::string& posixFolder)
{
    return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(posixFolder));
}

} // namespace

template <class Base> QV::GP::FileName DisqoraAppMac<Base>::getUserPath()
{
    const std::string home = plat::userHomeFolder();
    // Tested before the slash is added: an empty home would otherwise become "/", the root folder.
    return home.empty() ? QV::GP::FileName() : folderName(home + "/");
}

template <class Base> QV::GP::FileName DisqoraAppMac<Base>::getUserMusicPath()
{
    // Without any home folder there is nothing to start from: no folder (callers handle that).
    const std::string music = plat::standardFolderPath(plat::StandardFolder::Music);
    return music.empty() ? QV::GP::FileName() : folderName(music + "/");
}

template <class Base> QV::GP::FileName DisqoraAppMac<Base>::musicSubFolder(const char* name)
{
    const std::string music = plat::standardFolderPath(plat::StandardFolder::Music);
    // With music at /home/dj/Music, "iTunes" gives /home/dj/Music/iTunes/. The folder is neither
    // created nor checked for existence here.
    return music.empty() ? QV::GP::FileName() : folderName(music + "/" + name + "/");
}

template <class Base> bool DisqoraAppMac<Base>::loadString(int id, std::string& text)
{
    const QV::UIA::ResourceMap::ResEntry* entry =
        QV::UIA::s_theResourceMap.find(QV::GP::fourCC("Qxst"), static_cast<uint32_t>(id));
    // On an unknown id the caller's text stays as it was.
    if (!entry)
        return false;
    const char* data = static_cast<const char*>(entry->data);
    // The copy ends at the first zero byte or at the entry's size, whichever comes first, so a
    // resource without a terminator is not read past its end.
    text.assign(data, strnlen(data, entry->size));
    return true;
}

template <class Base> QV::GP::FileName DisqoraAppMac<Base>::getAppPath()
{
    const std::string folder = plat::executableFolder();
    return folder.empty() ? QV::GP::FileName("::") : folderName(folder + "/");
}

template <class Base> String DisqoraAppMac<Base>::getLocalTimeString()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the local struct, where localtime would use a buffer shared between
    // threads.
    localtime_r(&now, &local);
    // In strftime notation %R is the 24-hour time, such as 14:05.
    return String(plat::time::formatInUserLocale(local, "%R").c_str());
}

template <class Base> float DisqoraAppMac<Base>::getBatteryLevel()
{
    return plat::power::batteryLevel(m_strPowerSupplyRoot);
}

template <class Base>
bool DisqoraAppMac<Base>::invokeExternalExecutable(const std::string& executable, const std::string& arguments,
                                                   const std::string& scriptName)
{
    Log::log(Log::eTrace, String(("About to execute command: '" + executable + "' " + arguments).c_str()));
    // The program is started with each of its words quoted, so nothing in the path or the
    // arguments reaches the shell as syntax.
    if (access(executable.c_str(), X_OK) != 0)
    {
        Log::logf(Log::eError, String("Cannot start %s: %s"), executable.c_str(), std::strerror(errno));
        return false;
    }
    QV::GP::FileName tmp;
    if (!QV::GP::FileManager::getTmpDir(tmp))
    {
        Log::log(Log::eError, String("Cannot start an external program: no temporary folder."));
        return false;
    }
    // Both steps share these: the script's path goes from the writing step to the starting one,
    // which is skipped when writing fails, and error carries the reason to the log.
    std::string script, error;
    const std::string text = plat::externalScriptText(executable, plat::splitArguments(arguments));
    if (!plat::writePrivateScript(tmp.getSystemPath(false), scriptName, text, script, error) ||
        !plat::startPrivateScript(script, error))
    {
        Log::logf(Log::eError, String("Cannot start %s: %s"), executable.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The method bodies are only in this file and the header declares this instantiation extern, so
// other files link against the code produced here.
template class DisqoraAppMac<DisqoraStudioApp>;

bool DisqoraStudioAppMac::init()
{
    QV::GP::SystemInfo::init();
    registerFiles();
    QV::GP::FileTypeManager::m_sApplicationSignature = QV::GP::fourCC("DSQR");
    // A failed studio start returns before the muting, so no mute is left behind.
    if (!DisqoraStudioApp::init())
        return false;
    muteAudio(true);
    // The current mode is both the starting value and the third argument, so a lookup that hands
    // it back changes nothing. Any nonzero result turns the mode on.
    unsigned terminalMode = getTerminalMode() ? 1u : 0u;
    QV::GP::Registry::get("TerminalMode", terminalMode, terminalMode, QV::GP::Registry::eGetUserOrAllUsers);
    setTerminalMode(terminalMode != 0);
    doInitialScan();
    loadCollection();
    muteAudio(false);
    return true;
}
