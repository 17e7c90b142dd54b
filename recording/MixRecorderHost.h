// What the mix recorder needs of the application beyond IAppBase: the dialogs and message boxes
// of its details panel and of the mix export, and the deck set's read-ahead thread. The
// application implements it over its dialog manager and deck set; tests use a double.
#pragma once

#include "gp/src/FileName.h"

namespace recording
{

class MixRecorder;

// Main thread, except where noted.
class MixRecorderHost
{
public:
    virtual ~MixRecorderHost() = default;

    // A message of the string table: a question answered yes (true) or no, or a notice
    // (always true) that closes by itself when autoClose is set.
    virtual bool askQuestion(const char* stringId) = 0;
    virtual void showNotice(const char* stringId, bool autoClose) = 0;
    // The export dialog titled title: edits the file name (a save dialog filtered to WAV files
    // behind its browse button) and the one-file-per-track switch; true when confirmed.
    virtual bool doExportDialog(const char* title, QV::GP::FileName& file, bool& cutTracks) = 0;
    // The export progress dialog titled title: while recorder.isMixExportRunning(), its worker
    // thread calls recorder.processMixExport(), or recorder.cancelMixExport() once the user has
    // cancelled; returns when the export has ended.
    virtual void doExportProgressDialog(const char* title, MixRecorder& recorder) = 0;
    // Any thread: holds the deck set's read-ahead thread back (the export decodes inside each
    // rendered block) or lets it run again.
    virtual void pauseDeckRefresh(bool pause) = 0;
};

} // namespace recording
