/*
 * Keeps read-only mappings of shared-memory objects between calls and hands out the one that
 * matches the object a name stands for now. open goes from name to descriptor to fstat and only
 * then chooses between a kept mapping and a new mmap, so even reuse costs an open and an fstat.
 * While the object lives, mappings are removed through dropWhere, which unmaps the memory and
 * erases its record together. No lock is taken, so calls on one object must not overlap.
 */
#include "detail/SegmentMappings.h"

#include <boost/interprocess/exceptions.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace USM
{
  namespace detail
  {
    namespace bip = boost::interprocess;

    // A code of the library's own, not a system error: with a system error
    // the exception's text would be the system's message alone.
    void throwSegmentFault(const std::string& name, bip::error_code_t code, const std::string& why)
    {
      throw bip::interprocess_exception(bip::error_info(code),
                                        ("shared-memory segment '" + name + "' " + why).c_str());
    }

    namespace
    {
      // The name as the shared-memory facility knows it: Boost.Interprocess
      // adds a leading slash when there is none.
      std::string objectPath(const std::string& name)
      {
        return !name.empty() && name[0] == '/' ? name : "/" + name;
      }

      // Closes the descriptor on every way out of open, the throwing ones included. Copying is
      // deleted because two owners would close the same number twice.
      class Descriptor
      {
      public:
        explicit Descriptor(int fd) : m_fd(fd) {}
        ~Descriptor()
        {
          if (m_fd >= 0)
            ::close(m_fd);
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        int get() const { return m_fd; }

      private:
        int m_fd;
      };

      std::string systemMessage(int error)
      {
        return std::strerror(error);
      }

      // Opens the object without waiting (a FIFO would block an ordinary
      // open until a writer comes) and without following a link.
      int openObject(const std::string& name)
      {
        const std::string path = objectPath(name);
        // A name of "." or ".." becomes one of these paths, which are directory entries and not
        // objects, so it is refused before the system is asked.
        if (path == "/." || path == "/..")
          throw bip::interprocess_exception(bip::error_info(EINVAL));
        const int fd = ::shm_open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd >= 0)
          return fd;
        // Saved at once, since the string and exception work below may change errno. ELOOP is what
        // O_NOFOLLOW gives for a link.
        const int error = errno;
        if (error == ELOOP)
          throwSegmentFault(name, bip::mode_error,
                            "is not a regular shared-memory object (a symbolic link)");
        // The error Boost.Interprocess reports for a segment it cannot open.
        throw bip::interprocess_exception(bip::error_info(error));
      }

      const char* kindOf(mode_t mode)
      {
        if (S_ISDIR(mode))
          return "a directory";
        if (S_ISFIFO(mode))
          return "a FIFO";
        if (S_ISSOCK(mode))
          return "a socket";
        if (S_ISCHR(mode) || S_ISBLK(mode))
          return "a device";
        return "not a file";
      }

      void unmap(const MappedSegment& segment)
      {
        // An empty object was never mapped and has a null base, so there is nothing to give back.
        if (segment.base != nullptr)
          ::munmap(const_cast<unsigned char*>(segment.base), segment.size);
      }
    } // namespace

    SegmentMappings::SegmentMappings(std::size_t capacity) : m_capacity(capacity) {}

    SegmentMappings::~SegmentMappings()
    {
      // A MappedSegment does not unmap itself, so destroying the vector alone would leave the
      // memory mapped.
      for (const auto& segment : m_segments)
        unmap(*segment);
    }

    MappedSegment& SegmentMappings::open(const std::string& name)
    {
      int descriptor = -1;
      try
        {
          descriptor = openObject(name);
        }
      catch (const bip::interprocess_exception&)
        {
          // A removed object's memory must not stay mapped.
          dropWhere([&](const MappedSegment& kept) { return kept.name == name; });
          throw;
        }
      // Takes ownership before the first check that can throw. A mapping stays valid after its
      // descriptor is closed, so nothing needs to keep it open past this call.
      const Descriptor fd(descriptor);
      struct stat status;
      if (::fstat(fd.get(), &status) != 0)
        throwSegmentFault(name, bip::other_error, "cannot be examined: " + systemMessage(errno));
      if (!S_ISREG(status.st_mode))
        throwSegmentFault(name, bip::mode_error,
                          std::string("is not a regular shared-memory object (") +
                            kindOf(status.st_mode) + ")");
      const auto size = static_cast<std::size_t>(status.st_size);
      const auto now = std::chrono::steady_clock::now();

      // Device and inode tell a recreated object from the old one of the same name, and the size
      // catches a resize: a mapping kept at 4096 bytes is not reused once the object has 8192.
      auto same = std::find_if(m_segments.begin(), m_segments.end(),
                               [&](const std::unique_ptr<MappedSegment>& kept) {
                                 return kept->name == name && kept->device == status.st_dev &&
                                        kept->inode == status.st_ino && kept->size == size;
                               });
      if (same != m_segments.end())
        {
          (*same)->lastUse = now;
          return **same;
        }

      // Another object under this name, or this one at another size: its
      // old mapping shows what is no longer there.
      dropWhere([&](const MappedSegment& kept) { return kept.name == name; });
      // Checked after the drop by name, which may already have made room. With a capacity of 4 and
      // 4 still kept, the one with the oldest lastUse goes and the new one is the fourth.
      if (m_segments.size() >= m_capacity)
        drop(**std::min_element(
          m_segments.begin(), m_segments.end(),
          [](const std::unique_ptr<MappedSegment>& a, const std::unique_ptr<MappedSegment>& b) {
            return a->lastUse < b->lastUse;
          }));

      const unsigned char* base = nullptr;
      // mmap refuses a length of zero, so an empty object is recorded with a null base. Once its
      // creator gives it a size, the comparison above fails and it is mapped properly.
      if (size != 0)
        {
          void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
          if (address == MAP_FAILED)
            throwSegmentFault(name, bip::out_of_memory_error,
                              "cannot be mapped (" + std::to_string(size) +
                                " bytes): " + systemMessage(errno));
          base = static_cast<const unsigned char*>(address);
        }
      // Each record has its own allocation, so its address does not change when the vector grows
      // or shifts its elements.
      m_segments.emplace_back(
        new MappedSegment{name, status.st_dev, status.st_ino, size, base, now, false});
      return *m_segments.back();
    }

    void SegmentMappings::drop(const MappedSegment& segment)
    {
      // Matches by address, not by name, so the argument must be the record open returned; a copy
      // of it would match nothing. The reference is dead afterwards.
      dropWhere([&](const MappedSegment& kept) { return &kept == &segment; });
    }

    void SegmentMappings::dropIdle(std::chrono::steady_clock::duration idle)
    {
      const auto now = std::chrono::steady_clock::now();
      dropWhere([&](const MappedSegment& kept) { return now - kept.lastUse >= idle; });
    }

    void SegmentMappings::dropWhere(const std::function<bool(const MappedSegment&)>& condition)
    {
      // remove_if tests each record once, so unmapping inside the predicate happens once per
      // dropped record; erase then cuts off the leftover tail.
      m_segments.erase(std::remove_if(m_segments.begin(), m_segments.end(),
                                      [&](const std::unique_ptr<MappedSegment>& kept) {
                                        if (!condition(*kept))
                                          return false;
                                        unmap(*kept);
                                        return true;
                                      }),
                       m_segments.end());
    }
  } // namespace detail
} // namespace USM
