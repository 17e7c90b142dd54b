// Reads the track ENTRY elements of a long list file into new tracks on a few threads before the
// list takes them in, in file order, on its own thread: the start-up of a DJ with a large
// collection waits on the tracks being built far more than on anything the list does with them.
#pragma once

#include "collection/ContentEntry.h"
#include "foundation/RefCount.h"
#include "gp/src/FileName.h"
#include "qvxml/src/Node.h"

#include <cstddef>
#include <functional>
#include <vector>

class IAppBase;

class TrackEntryReader
{
public:
    struct Item
    {
        QV::XML::Node element;
        // How many of the list's music folders come before the element in the file.
        size_t folderCount = 0;
        // Filled by read: the track, and whether its element read without fault. A track that
        // could not be made (out of memory on a worker) stays null and the caller reads the
        // element itself.
        SmartPtr<ContentEntry> entry;
        bool ok = false;
    };

    // Below this many tracks the threads cost more than they save.
    static constexpr size_t sc_nMinParallel = 2048;

    // Told on the calling thread, now and then, how many items are built so far (the last call
    // gives them all): the loading window moves with it.
    using Progress = std::function<void(size_t built, size_t items)>;

    // Builds each item's track as the list's own loop would: created for app, read from its
    // element in the file's version, and given its path relative to the music folders.
    static void read(std::vector<Item>& items, IAppBase* app, int version,
                     const std::vector<QV::GP::FileName>& folders, const Progress& progress = nullptr);

    // The one track of an item, on the calling thread.
    static void readOne(Item& item, IAppBase* app, int version, const std::vector<QV::GP::FileName>& folders);
};
