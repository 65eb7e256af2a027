// Finding a named object in a mapped managed segment without trusting it.
//
// The segment is the sender's memory, and any local user can plant or
// change one: its header and its index of named objects are read here as
// untrusted data. Every offset is checked against the mapping before it is
// followed and the index walk is bounded, so a damaged or hostile segment
// gives an answer (missing, damaged) instead of a wild read or a loop. The
// segment's own lock is not taken, as for a segment opened read-only: a
// sender that died while holding it cannot stall the reader.
#ifndef USM_DETAIL_SEGMENTLOOKUP_H
#define USM_DETAIL_SEGMENTLOOKUP_H

#include <cstddef>
#include <cstdint>

namespace USM
{
  namespace detail
  {
    enum class SegmentState
    {
      // Its creator has not finished initialising it (or not sized it yet).
      Initialising,
      Initialised,
      // Marked failed by its creator.
      MarkedFailed,
      // Too small for a managed segment, or a state word no creator writes.
      NotManaged,
      // Its header claims a size other than the mapping's (claimedSize).
      SizeMismatch
    };

    struct SegmentStateResult
    {
      SegmentState state;
      std::uint64_t claimedSize; // SizeMismatch only
    };

    // What the first bytes of a mapping of `size` bytes say about it.
    SegmentStateResult segmentStateOf(const unsigned char* base, std::size_t size);

    struct ObjectLookup
    {
      enum class Outcome
      {
        Found,
        Missing,
        Damaged
      };
      Outcome outcome;
      std::size_t offset; // Found: the object's first byte, from base
      std::size_t count;  // Found: its bytes, all inside the mapping
      const char* damage; // Damaged only; static text
    };

    // Looks up the array of unsigned char called name[0, nameLength) in an
    // initialised segment mapped at base with `size` bytes. Reads only
    // inside the mapping; allocates nothing, so it may run under
    // guardedRead.
    ObjectLookup findObject(const unsigned char* base, std::size_t size, const char* name,
                            std::size_t nameLength);
  } // namespace detail
} // namespace USM

#endif // USM_DETAIL_SEGMENTLOOKUP_H
