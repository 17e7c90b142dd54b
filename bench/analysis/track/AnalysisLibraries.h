// The libraries the track analyser needs, started for a benchmark and ended after it, and a
// scratch folder of its own for the files it makes.
#pragma once

#include "audiofiles/MP4AudioStream.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class AnalysisLibraries
{
public:
    // prefix names the scratch folder under /tmp.
    explicit AnalysisLibraries(const std::string& prefix)
    {
        Log::initSinkCS();
        Log::init(QV::GP::FileName());
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        MP4AudioStream::staticInit();
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        m_dir = mkdtemp(pattern.data());
    }
    ~AnalysisLibraries()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        MP4AudioStream::staticDeInit();
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
        Log::deInit();
        Log::deInitSinkCS();
    }
    AnalysisLibraries(const AnalysisLibraries&) = delete;
    AnalysisLibraries& operator=(const AnalysisLibraries&) = delete;

    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};
