// How a call hands its threads' work to a Workers object.
#pragma once

#include <cstddef>
#include <functional>

#include "mpr/reformat/Workers.h"

namespace mpr::reformat::detail {

// job(t) for every t in [0, nThreads): 0 on the calling thread, the others
// on the workers' threads (no more than they have: the rest are left out,
// as threads that never started); returns once every one has returned. job
// must not throw. pWorkers may be null: then job(0) alone.
void RunRound(tagWORKERS* pWorkers, std::size_t nThreads, const std::function<void(std::size_t)>& job);

}  // namespace mpr::reformat::detail
