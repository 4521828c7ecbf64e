#pragma once

#include "cli/commands/LocalCommand.h"

// A command on a backup set folder alone: it needs no settings, no session
// and no printer, and so runs without the shared context (a stop signal
// ends it at once).
class ISetFolderCommand : public ILocalCommand {};
