// The shared-memory segment imgsend writes its pictures into: `slots`
// objects "data_idx0" ... of one picture's size each, used in turn.
#ifndef IMGSEND_SLOTSEGMENT_H
#define IMGSEND_SLOTSEGMENT_H

#include "image_port/ImageSegment.h"

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace imgsend
{
  class SlotSegment
  {
  public:
    // Removes any segment of that name first (a stale one left by a process
    // that did not end cleanly), then creates it with the access mode
    // `mode` and its objects. Throws boost::interprocess::interprocess_exception
    // when that fails.
    SlotSegment(const std::string& name, int slots, std::size_t slotBytes, unsigned mode);
    // Removes the segment.
    ~SlotSegment();
    SlotSegment(const SlotSegment&) = delete;
    SlotSegment& operator=(const SlotSegment&) = delete;

    const std::string& name() const { return m_name; }
    int slots() const { return static_cast<int>(m_slots.size()); }
    std::size_t slotBytes() const { return m_slotBytes; }

    // Copies the continuous picture (slotBytes() bytes) into the object.
    void write(int slot, const cv::Mat& picture);

  private:
    std::string m_name;
    std::size_t m_slotBytes;
    std::unique_ptr<USM::ImageSegment> m_segment;
    std::vector<unsigned char*> m_slots;
  };
} // namespace imgsend

#endif // IMGSEND_SLOTSEGMENT_H
