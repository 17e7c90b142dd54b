// The files being read for the collection's background work and the decks' loads, noted in a small
// file in the data folder before a reader touches them and struck out when it is done. A process
// that ends inside a reader leaves its note behind, but a note alone does not blame the file: a
// process killed from outside, or ended by its own watchdog, leaves the note of whatever it was
// reading. A file is blamed (marked unreadable, passed over by the background work) only when the
// process faulted inside its reader, which the fault handler writes down at once, or when the
// process ended abnormally on the same file twice in a row (a reader that hangs). The data folder
// is locked by one process at a time: notes found at the start are always a dead process's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ReadJournal
{
public:
    // The notes of the files being read, and the files the process before ended on once.
    static constexpr const char* kFileName = "Reading.journal";
    // The files a process faulted inside the reader of, written by the fault handler.
    static constexpr const char* kFaultFileName = "Reading.faults";
    // For the tests of the fault path: a reader of the file this variable names faults.
    static constexpr const char* kFaultVariable = "DISQORA_READER_FAULT";

    // Main thread, at the start: takes the journal in the folder, answers the files to blame, and
    // starts an empty journal that keeps the files the process before ended on as suspects.
    // Installs the fault handler once.
    static std::vector<std::string> open(const std::string& folder);
    // Main thread, at the quit, once no reader runs: nothing is left to suspect.
    static void close();

    // A file noted while the note lives, the reader of the calling thread's. Any thread; nothing
    // is noted while no journal is open. A note that ends clears the file of suspicion.
    class Note
    {
    public:
        explicit Note(const std::string& file);
        ~Note();
        Note(const Note&) = delete;
        Note& operator=(const Note&) = delete;

    private:
        uint64_t m_id = 0;
        std::string m_file;
        // The line the fault handler writes while this note is the thread's, and the thread's
        // line before it (a reader inside another).
        std::string m_faultLine;
        const char* m_pOuterLine = nullptr;
        size_t m_outerLength = 0;
    };
};
