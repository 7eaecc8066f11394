// How many threads a pass may spread its work over.
#pragma once

namespace model {

// The processors this process may run on (its affinity), at least 1.
unsigned usable_cores();

}  // namespace model
