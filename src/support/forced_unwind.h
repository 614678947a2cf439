// The unwind that ends a thread: pthread_exit and thread cancellation (an interpreter ending a
// daemon thread that is inside a callback does the same) unwind the thread's stack with a
// special exception. It must pass through every frame: a catch-all that swallows it makes the C
// runtime abort the whole process ("exception not rethrown"), and reaching a noexcept frame
// terminates it. So every `catch (...)` in the library that may see host code or a
// cancellation point on its stack is preceded by
//
//     } catch (const qx::ForcedUnwind&) {
//         throw;
//     } catch (...) {
//
// and the functions on such a path are not noexcept.
#pragma once

#include <cxxabi.h>

namespace qx {

using ForcedUnwind = abi::__forced_unwind;

}  // namespace qx
