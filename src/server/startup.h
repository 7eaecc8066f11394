// The server program's start-up after its command line was read: the data
// folder checks, the lock, the journal, the checks serving needs, then serve.
#pragma once

#include "server/options.h"

namespace server {

// The program's exit status; serving does not return.
int run(const Options& options);

}  // namespace server
