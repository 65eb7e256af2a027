#include "imgsend/SlotSegment.h"

#include "image_port/InPort.h"

#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace imgsend
{
  namespace
  {
    namespace bip = boost::interprocess;

    // Room for the segment's own bookkeeping and the name index, and per
    // object for its header, name and alignment.
    const std::size_t segmentOverhead = 64 * 1024;
    const std::size_t objectOverhead = 1024;

    void removeSegment(const std::string& name)
    {
#ifndef _WIN32
      bip::shared_memory_object::remove(name.c_str());
#endif
    }

    // The segments of this process. A process end that runs no destructors
    // (std::quick_exit, which an abandoned shut-down uses) still removes
    // them, so none outlives the process. Never destroyed: the handler may
    // run after static destruction has begun.
    std::mutex& liveSegmentsMutex()
    {
      static std::mutex* const mutex = new std::mutex;
      return *mutex;
    }

    std::set<std::string>& liveSegments()
    {
      static std::set<std::string>* const names = new std::set<std::string>;
      return *names;
    }

    extern "C" void removeLiveSegments()
    {
      std::lock_guard<std::mutex> guard(liveSegmentsMutex());
      for (const std::string& name : liveSegments())
        removeSegment(name);
    }

    void noteLiveSegment(const std::string& name)
    {
      static std::once_flag registered;
      std::call_once(registered, [] { std::at_quick_exit(removeLiveSegments); });
      std::lock_guard<std::mutex> guard(liveSegmentsMutex());
      liveSegments().insert(name);
    }

    void forgetLiveSegment(const std::string& name)
    {
      std::lock_guard<std::mutex> guard(liveSegmentsMutex());
      liveSegments().erase(name);
    }
  } // namespace

  SlotSegment::SlotSegment(const std::string& name, int slots, std::size_t slotBytes, unsigned mode)
    : m_name(name), m_slotBytes(slotBytes)
  {
    removeSegment(m_name);
    bip::permissions permissions(mode);
    const std::size_t size =
      segmentOverhead + static_cast<std::size_t>(slots) * (slotBytes + objectOverhead);
    m_segment.reset(
      new USM::ImageSegment(bip::create_only, m_name.c_str(), size, nullptr, permissions));
    noteLiveSegment(m_name);
    try
      {
        for (int i = 0; i < slots; ++i)
          m_slots.push_back(
            m_segment->construct<unsigned char>(USM::dataObjectName(i).c_str())[slotBytes](0));
      }
    catch (...)
      {
        m_segment.reset();
        removeSegment(m_name);
        forgetLiveSegment(m_name);
        throw;
      }
  }

  SlotSegment::~SlotSegment()
  {
    m_segment.reset();
    removeSegment(m_name);
    forgetLiveSegment(m_name);
  }

  void SlotSegment::write(int slot, const cv::Mat& picture)
  {
    std::memcpy(m_slots[static_cast<std::size_t>(slot)], picture.data, m_slotBytes);
  }
} // namespace imgsend
