#include "detail/SegmentLookup.h"

#include "image_port/ImageSegment.h"

#include <cstring>

namespace USM
{
  namespace detail
  {
    namespace
    {
      namespace bip = boost::interprocess;

      // The types and offsets of the segment class senders create. They are
      // used only to compute addresses and to read single fields at
      // addresses already checked against the mapping.
      using Manager = ImageSegment::segment_manager;
      using NamedIndex = Manager::named_index_t;
      using NodeTraits = NamedIndex::node_traits;
      using NodePtr = NodeTraits::node_ptr;
      using Entry = NamedIndex::value_type;
      using BlockHeader = bip::ipcdetail::block_header<Manager::size_type>;

      // Where the segment manager starts: after the initialisation word,
      // padded to the segment's alignment.
      const std::size_t managerOffset = bip::ipcdetail::shmem_open_or_create<
        Manager::memory_algorithm>::type::ManagedOpenOrCreateUserOffset;

      // The initialisation word's values as the creator writes them.
      enum : std::uint32_t
      {
        uninitialised = 0,
        initialising = 1,
        initialised = 2,
        failed = 3
      };

      // A red-black tree over any number of entries that fit in memory is
      // far shallower than this; a longer walk is a damaged or looping
      // index.
      const int maxIndexDepth = 128;

      // An entry's header records its value's alignment; Boost aligns no
      // object more strictly than a page.
      const std::size_t maxValueAlignment = 4096;

      class Mapping
      {
      public:
        Mapping(const unsigned char* base, std::size_t size)
          : m_begin(reinterpret_cast<std::uintptr_t>(base)), m_size(size)
        {
        }

        // True when [address, address + length) lies inside the mapping.
        bool holds(const void* address, std::size_t length) const
        {
          const auto at = reinterpret_cast<std::uintptr_t>(address);
          return at >= m_begin && at - m_begin <= m_size && length <= m_size - (at - m_begin);
        }

        std::size_t offsetOf(const void* address) const
        {
          return reinterpret_cast<std::uintptr_t>(address) - m_begin;
        }

      private:
        std::uintptr_t m_begin;
        std::size_t m_size;
      };

      const Manager* managerIn(const unsigned char* base)
      {
        return reinterpret_cast<const Manager*>(base + managerOffset);
      }

      // The parts of one index entry, every one checked to lie inside the
      // mapping.
      struct CheckedEntry
      {
        const char* name;
        std::size_t nameLength;
        const unsigned char* value;
        std::size_t valueBytes;
        unsigned char allocationType;
      };

      // Reads the entry whose tree node is `node`; false when any part of it
      // lies outside the mapping or its header is not one Boost writes for
      // a named array.
      bool readEntry(const Mapping& mapping, const NodePtr& node, CheckedEntry& entry)
      {
        // The node is the entry's base: checked before anything of it is
        // read, its alignment too, since a hostile link may point anywhere.
        const auto* raw = node.get();
        if (reinterpret_cast<std::uintptr_t>(raw) % alignof(Entry) != 0 ||
            !mapping.holds(raw, sizeof(Entry)))
          return false;
        const Entry* indexed = &*NamedIndex::value_traits::to_value_ptr(node);
        const BlockHeader* block = indexed->get_block_header();
        if (!mapping.holds(block, sizeof(BlockHeader)))
          return false;
        const std::size_t alignment = block->m_value_alignment;
        if (block->sizeof_char() != sizeof(char) || alignment == 0 ||
            alignment > maxValueAlignment || (alignment & (alignment - 1)) != 0)
          return false;
        const std::size_t valueOffset = block->value_offset();
        const std::size_t valueBytes = block->value_bytes();
        const auto* value = reinterpret_cast<const unsigned char*>(block) + valueOffset;
        if (!mapping.holds(value, valueBytes))
          return false;
        // The name follows the value (its bytes rounded to a char: no gap).
        const auto* name = reinterpret_cast<const char*>(value + valueBytes);
        const std::size_t nameLength = block->name_length();
        if (!mapping.holds(name, nameLength))
          return false;
        entry = CheckedEntry{name, nameLength, value, valueBytes, block->alloc_type()};
        return true;
      }

      // The index's order: shorter names first, then bytewise.
      int compareNames(const char* name, std::size_t length, const CheckedEntry& entry)
      {
        if (length != entry.nameLength)
          return length < entry.nameLength ? -1 : 1;
        return std::memcmp(name, entry.name, length);
      }
    } // namespace

    SegmentStateResult segmentStateOf(const unsigned char* base, std::size_t size)
    {
      if (size == 0)
        return SegmentStateResult{SegmentState::Initialising, 0};
      if (size < managerOffset + sizeof(Manager))
        return SegmentStateResult{SegmentState::NotManaged, 0};
      const auto* word = reinterpret_cast<const std::uint32_t*>(base);
      switch (__atomic_load_n(word, __ATOMIC_ACQUIRE))
        {
        case uninitialised:
        case initialising:
          return SegmentStateResult{SegmentState::Initialising, 0};
        case initialised:
          break;
        case failed:
          return SegmentStateResult{SegmentState::MarkedFailed, 0};
        default:
          return SegmentStateResult{SegmentState::NotManaged, 0};
        }
      const std::uint64_t claimed = managerIn(base)->get_size() + std::uint64_t(managerOffset);
      if (claimed != size)
        return SegmentStateResult{SegmentState::SizeMismatch, claimed};
      return SegmentStateResult{SegmentState::Initialised, 0};
    }

    ObjectLookup findObject(const unsigned char* base, std::size_t size, const char* name,
                            std::size_t nameLength)
    {
      const Mapping mapping(base, size);
      const ObjectLookup missing{ObjectLookup::Outcome::Missing, 0, 0, nullptr};
      if (!mapping.holds(base + managerOffset, sizeof(Manager)))
        return ObjectLookup{ObjectLookup::Outcome::Damaged, 0, 0, "too small for its header"};
      // The tree's header node: its parent link is the root.
      const NodePtr header = managerIn(base)->named_end().base().pointed_node();
      NodePtr node = NodeTraits::get_parent(header);
      for (int depth = 0; depth < maxIndexDepth; ++depth)
        {
          if (!node)
            return missing;
          CheckedEntry entry;
          if (!readEntry(mapping, node, entry))
            return ObjectLookup{ObjectLookup::Outcome::Damaged, 0, 0,
                                "its index of named objects points outside the segment"};
          const int order = compareNames(name, nameLength, entry);
          if (order == 0)
            {
              if (entry.allocationType != bip::named_type)
                return missing;
              return ObjectLookup{ObjectLookup::Outcome::Found, mapping.offsetOf(entry.value),
                                  entry.valueBytes, nullptr};
            }
          node = order < 0 ? NodeTraits::get_left(node) : NodeTraits::get_right(node);
        }
      return ObjectLookup{ObjectLookup::Outcome::Damaged, 0, 0,
                          "its index of named objects loops or is too deep"};
    }
  } // namespace detail
} // namespace USM
