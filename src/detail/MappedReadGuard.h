// Reading memory that another process can take away.
//
// A shared-memory object mapped into this process can be shrunk by its
// owner at any moment; touching a page of the mapping beyond the object's
// new end raises SIGBUS. guardedRead runs a piece of reading code so that
// such a fault inside a given address range ends only that code: the
// caller learns that the memory went away and the process goes on. A fault
// anywhere else, or on another thread, goes to whatever handler was
// installed before, exactly as if the guard did not exist.
#ifndef USM_DETAIL_MAPPEDREADGUARD_H
#define USM_DETAIL_MAPPEDREADGUARD_H

#include <cstddef>

namespace USM
{
  namespace detail
  {
    // Runs body(context) and returns true, or returns false when a SIGBUS
    // or SIGSEGV on an address in [begin, begin + length) interrupted it.
    // body is abandoned at the faulting instruction, so it must be plain
    // reading code: no locks, no allocation, nothing with a destructor
    // alive in its frames. Calls may nest on no thread.
    bool guardedRead(const void* begin, std::size_t length, void (*body)(void* context),
                     void* context);
  } // namespace detail
} // namespace USM

#endif // USM_DETAIL_MAPPEDREADGUARD_H
