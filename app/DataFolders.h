// The folder check every caller of the data folders shares: a folder that is missing is offered
// for creation, with its missing parents.
#pragma once

#include "gp/src/FileName.h"

// Main thread. True when the folder exists on return. A non-empty name is given its trailing
// separator first; an empty one is refused without asking. A missing folder is created, with
// every missing parent, only when the user answers Yes to "IDSF_DIRECTORY_DOES_NOT_EXIST".
bool verifyDirectory(QV::GP::FileName& folder);

// Creates the folder and every missing parent, deepest first and one level up after a failure.
// False when a level cannot be created although its parent exists, or when the volume is reached.
bool createDirectoryWithParents(const QV::GP::FileName& folder);
