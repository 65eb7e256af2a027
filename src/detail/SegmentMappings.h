// The shared-memory segments an image reader has mapped, kept between
// reads.
//
// Mapping a large segment afresh for every image costs more than copying
// the image out of it (the page tables are built and torn down each time),
// so a few mappings are kept. A kept mapping is only reused for what is
// provably the same object: the name is opened again on every read and
// the object's device, inode and size must match. Opening never blocks and
// never follows a link, and only a regular file is mapped: a FIFO, a
// directory or a link planted under a segment's name is refused.
#ifndef USM_DETAIL_SEGMENTMAPPINGS_H
#define USM_DETAIL_SEGMENTMAPPINGS_H

#include <boost/interprocess/errors.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace USM
{
  namespace detail
  {
    // Throws boost::interprocess::interprocess_exception with code and the
    // text "shared-memory segment '<name>' <why>".
    [[noreturn]] void throwSegmentFault(const std::string& name,
                                        boost::interprocess::error_code_t code,
                                        const std::string& why);

    struct MappedSegment
    {
      std::string name;
      dev_t device;
      ino_t inode;
      // The object's size when it was mapped; base is null when it is 0.
      std::size_t size;
      const unsigned char* base;
      std::chrono::steady_clock::time_point lastUse;
      // Set when a reader gave up waiting for this object's creator to
      // initialise it, so that later reads do not wait again.
      bool abandoned;
    };

    class SegmentMappings
    {
    public:
      // Keeps at most `capacity` mappings, dropping the least recently used.
      explicit SegmentMappings(std::size_t capacity);
      ~SegmentMappings();
      SegmentMappings(const SegmentMappings&) = delete;
      SegmentMappings& operator=(const SegmentMappings&) = delete;

      // The mapping of the object now called `name` (read-only, shared).
      // Throws boost::interprocess::interprocess_exception when there is
      // no such object or it cannot be opened (the error code derived from
      // the system error, as Boost.Interprocess reports it; a kept mapping
      // of that name is dropped), when it is not a regular shared-memory
      // object, or when it cannot be mapped. The result stays valid until
      // the next call of open, drop or dropIdle.
      MappedSegment& open(const std::string& name);

      // Unmaps segment, e.g. after it changed under a read.
      void drop(const MappedSegment& segment);

      // Unmaps what has not been used for `idle`, so that the memory of a
      // sender that has gone is not kept alive by this reader.
      void dropIdle(std::chrono::steady_clock::duration idle);

      std::size_t mappedCount() const { return m_segments.size(); }

    private:
      void dropWhere(const std::function<bool(const MappedSegment&)>& condition);

      std::size_t m_capacity;
      std::vector<std::unique_ptr<MappedSegment>> m_segments;
    };
  } // namespace detail
} // namespace USM

#endif // USM_DETAIL_SEGMENTMAPPINGS_H
