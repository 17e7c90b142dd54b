// The files being read for the collection's background work and the decks' loads, noted in a small
// file in the data folder before a reader touches them and struck out when it is done. A process
// that ends inside a reader (a decoder fault) leaves its note behind; the next start marks that
// file unreadable, and the background work passes over it, so no one file can stop the program
// from starting. The data folder is locked by one process at a time: a note found at the start is
// always one a dead process left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ReadJournal
{
public:
    static constexpr const char* kFileName = "Reading.journal";

    // Main thread, at the start: takes the journal in the folder, answers the files the notes of
    // the process before name, and starts an empty journal.
    static std::vector<std::string> open(const std::string& folder);
    // Main thread, at the quit, once no reader runs.
    static void close();

    // A file noted while the note lives. Any thread; nothing is noted while no journal is open.
    class Note
    {
    public:
        explicit Note(const std::string& file);
        ~Note();
        Note(const Note&) = delete;
        Note& operator=(const Note&) = delete;

    private:
        uint64_t m_id = 0;
    };
};
