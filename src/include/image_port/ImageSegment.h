// The managed shared-memory segment through which image senders hand pixels
// to a receiver on the same machine. Senders and the receiver must use the
// same segment class; the object naming is USM::dataObjectName.
#ifndef IMAGE_PORT_IMAGESEGMENT_H
#define IMAGE_PORT_IMAGESEGMENT_H

#ifdef _WIN32
#include <boost/interprocess/managed_windows_shared_memory.hpp>
#else
#include <boost/interprocess/managed_shared_memory.hpp>
#endif

namespace USM
{
#ifdef _WIN32
  // A named file mapping without a backing file.
  typedef boost::interprocess::managed_windows_shared_memory ImageSegment;
#else
  // A POSIX shared-memory object (shm_open), so a segment outlives the
  // process that created it until it is removed by name.
  typedef boost::interprocess::managed_shared_memory ImageSegment;
#endif
} // namespace USM

#endif // IMAGE_PORT_IMAGESEGMENT_H
