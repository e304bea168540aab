#pragma once
// The one asynchronous primitive of the code base: a completion callback that receives a
// Result. Whoever starts the work calls it exactly once, on the scheduler's thread (work done
// on another thread posts its completion back through Scheduler::post).

#include <functional>

#include "common/result.h"

namespace penlore::common {

template <typename T>
using Completion = std::function<void(Result<T>)>;

}  // namespace penlore::common
