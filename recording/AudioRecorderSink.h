// Observers of the WAV recorder. Every operation is called without the recorder's sink lock held,
// so a sink may add or remove sinks from inside a call; it must not start or stop a recording.
#pragma once

#include "gp/src/FileName.h"
#include "recording/RecordingCollection.h"

#include <memory>

namespace recording
{

class AudioRecorderSink
{
public:
    virtual ~AudioRecorderSink() = default;
    // Fills name with the file to create; splitCount is 0 for a recording's first file.
    virtual void onNewRecordingFileName(QV::GP::FileName& /*name*/, unsigned /*splitCount*/) {}
    virtual void onRecordStart(const std::shared_ptr<RecordingEntry>& /*entry*/) {}
    virtual void onRecordStop(const std::shared_ptr<RecordingEntry>& /*entry*/) {}
    virtual void onTrackEntryChanged(const std::shared_ptr<RecordingEntry>& /*entry*/) {}
    // A file of the recording is whole: closed at a split, at the stop or after a write error. On
    // the thread that closed it: the main thread or the recorder thread.
    virtual void onRecordingFileClosed(const QV::GP::FileName& /*file*/) {}
};

} // namespace recording
