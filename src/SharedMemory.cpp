#include "SharedMemory.h"

#include "ImageSegment.h"
#include "detail/PixelCopy.h"
#include "detail/SegmentReadiness.h"

#include <boost/format.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace USM
{
  namespace
  {
    namespace bip = boost::interprocess;

    // How long a reader waits for a sender that created a segment but has
    // not finished initialising it: long enough for a slow creator, short
    // enough not to stall the reading component for long.
    const std::chrono::milliseconds segmentInitialisationBound(1000);

    // The reading function's name as the missing-object error states it.
    const char* const readerName = "USM::InPort<struct RTC::Timed_cvMat>::read";

    std::string missingObjectText(const char* file, int line)
    {
      return (boost::format(
                "Assertion failed cannot find shared memory in %s, file %s, line %s") %
              readerName % file % line)
        .str();
    }

    ImageCopyResult rejected(std::string fault)
    {
      return ImageCopyResult{ImageCopy::Rejected, std::move(fault)};
    }

    ImageCopyResult copyChecked(const unsigned char* src, long long count,
                                std::uint64_t available,
                                const detail::ImageShape& shape, cv::Mat& mat)
    {
      std::string fault = detail::pixelCountFault(count, available, shape);
      if (!fault.empty())
        return rejected(std::move(fault));
      detail::copyPixels(src, shape, mat);
      return ImageCopyResult{ImageCopy::Copied, std::string()};
    }

    void openableOrThrow(const std::string& segmentName)
    {
      if (detail::awaitSegmentInitialised(segmentName, segmentInitialisationBound) ==
          detail::SegmentReadiness::StillInitialising)
        throw bip::interprocess_exception(
          bip::error_info(bip::timeout_when_waiting_error),
          ("shared-memory segment '" + segmentName +
           "' is still being initialised by its creator")
            .c_str());
    }

#ifndef _WIN32
    // A managed segment records its own size in its header, and a sound one
    // is exactly as large as its shared-memory object. Any other object
    // (garbage, or a segment cut short) is refused before a lookup follows
    // its offsets out of the mapping.
    void intactOrThrow(const ImageSegment& segment, const std::string& segmentName)
    {
      bip::shared_memory_object object(bip::open_only, segmentName.c_str(), bip::read_only);
      bip::offset_t size = 0;
      if (object.get_size(size) && static_cast<std::uint64_t>(size) == segment.get_size())
        return;
      throw bip::interprocess_exception(
        bip::error_info(bip::corrupted_error),
        ("shared-memory object '" + segmentName + "' is not an intact managed segment (" +
         std::to_string(size) + " bytes, its header claims " +
         std::to_string(segment.get_size()) + ")")
          .c_str());
    }
#endif

    // The bytes of the object that lie inside the segment's mapping: a
    // count beyond it is not trusted.
    std::uint64_t bytesInside(const ImageSegment& segment,
                              const std::pair<unsigned char*, std::size_t>& object)
    {
      const auto* begin = static_cast<const unsigned char*>(segment.get_address());
      const unsigned char* end = begin + segment.get_size();
      if (object.first < begin || object.first >= end)
        return 0;
      return std::min<std::uint64_t>(object.second, static_cast<std::uint64_t>(end - object.first));
    }

    ImageCopyResult copySharedImage(const ImageMessage& message,
                                    const detail::ImageShape& shape,
                                    cv::Mat& mat)
    {
      const std::string objectName = dataObjectName(message.memoryIndex);
      openableOrThrow(message.segmentName);
      ImageSegment segment(bip::open_only, message.segmentName.c_str());
#ifndef _WIN32
      intactOrThrow(segment, message.segmentName);
#endif
      std::pair<unsigned char*, std::size_t> object =
        segment.find<unsigned char>(objectName.c_str());
      if (object.first == nullptr) throw std::runtime_error(missingObjectText(__FILE__, __LINE__));
      if (message.length == 0)
        return ImageCopyResult{ImageCopy::NothingToCopy, std::string()};
      return copyChecked(object.first, message.length, bytesInside(segment, object), shape, mat);
    }

    ImageCopyResult copyInlineImage(const ImageMessage& message,
                                    const detail::ImageShape& shape,
                                    cv::Mat& mat)
    {
      if (message.pixelCount == 0)
        return rejected("inline image without pixel bytes");
      return copyChecked(message.pixels, static_cast<long long>(message.pixelCount),
                         message.pixelCount, shape, mat);
    }
  } // namespace

  std::string dataObjectName(int index)
  {
    return (boost::format("data_idx%d") % index).str();
  }

  ImageCopyResult copyImage(const ImageMessage& message, cv::Mat& mat)
  {
    const detail::ImageShape shape{message.width, message.height,
                                   message.matType & 0xFFF};
    if (message.isShared)
      return copySharedImage(message, shape, mat);
    return copyInlineImage(message, shape, mat);
  }
} // namespace USM
