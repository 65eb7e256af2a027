#include "image_port/InPort.h"

#include "detail/MappedReadGuard.h"
#include "detail/PixelCopy.h"
#include "detail/SegmentLookup.h"
#include "detail/SegmentMappings.h"

#include <boost/format.hpp>
#include <boost/interprocess/exceptions.hpp>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace USM
{
  namespace
  {
    namespace bip = boost::interprocess;

    // How long a reader waits for a sender that created a segment but has
    // not finished initialising it: long enough for a slow creator, short
    // enough not to stall the reading component for long.
    const std::chrono::milliseconds segmentInitialisationBound(1000);

    // Segments kept mapped between reads: a sender uses one, a few senders
    // into one port a few; more would let a sender that rotates segment
    // names pin their memory.
    const std::size_t keptSegments = 4;

    // A kept mapping no image came from for this long is released.
    const std::chrono::seconds idleSegment(1);

    // The reading function's name as the missing-object error states it.
    const char* const readerName = "USM::InPort<struct RTC::Timed_cvMat>::read";

    std::string missingObjectText(const char* file, int line)
    {
      return (boost::format("Assertion failed cannot find shared memory in %s, file %s, line %s") %
              readerName % file % line)
        .str();
    }

    ImageCopyResult rejected(std::string fault)
    {
      return ImageCopyResult{ImageCopy::Rejected, std::move(fault)};
    }

    const ImageCopyResult copied{ImageCopy::Copied, std::string()};

    // Runs read over the segment's memory. An object that shrank under it
    // ends the read: its mapping is dropped and the fault reported.
    template <class Read>
    void readOrThrow(detail::SegmentMappings& segments, const detail::MappedSegment& segment,
                     Read read)
    {
      const auto body = [](void* context) { (*static_cast<Read*>(context))(); };
      if (detail::guardedRead(segment.base, segment.size, body, &read))
        return;
      const std::string name = segment.name;
      segments.drop(segment);
      detail::throwSegmentFault(name, bip::corrupted_error, "changed size while being read");
    }

    void soundOrThrow(const detail::MappedSegment& segment, const detail::SegmentStateResult& state)
    {
      using detail::SegmentState;
      switch (state.state)
        {
        case SegmentState::MarkedFailed:
          detail::throwSegmentFault(segment.name, bip::corrupted_error,
                                    "is damaged: its creator marked it failed");
        case SegmentState::NotManaged:
          detail::throwSegmentFault(segment.name, bip::corrupted_error,
                                    "is damaged: not a managed segment (" +
                                      std::to_string(segment.size) + " bytes)");
        case SegmentState::SizeMismatch:
          detail::throwSegmentFault(segment.name, bip::corrupted_error,
                                    "is not an intact managed segment (" +
                                      std::to_string(segment.size) + " bytes, its header claims " +
                                      std::to_string(state.claimedSize) + ")");
        case SegmentState::Initialising:
        case SegmentState::Initialised:
          return;
        }
    }

    // The segment now called name, once its creator has initialised it.
    // A creator that does not finish within the bound is given up on, and
    // later reads of the same object do not wait for it again.
    const detail::MappedSegment& initialisedSegment(detail::SegmentMappings& segments,
                                                    const std::string& name)
    {
      const auto deadline = std::chrono::steady_clock::now() + segmentInitialisationBound;
      for (;;)
        {
          detail::MappedSegment& segment = segments.open(name);
          detail::SegmentStateResult state{detail::SegmentState::Initialising, 0};
          if (segment.size != 0)
            readOrThrow(segments, segment,
                        [&] { state = detail::segmentStateOf(segment.base, segment.size); });
          if (state.state != detail::SegmentState::Initialising)
            {
              soundOrThrow(segment, state);
              return segment;
            }
          if (segment.abandoned || std::chrono::steady_clock::now() >= deadline)
            {
              segment.abandoned = true;
              detail::throwSegmentFault(name, bip::timeout_when_waiting_error,
                                        "is still being initialised by its creator");
            }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ImageCopyResult copySharedImage(detail::SegmentMappings& segments, const ImageMessage& message,
                                    const detail::ImageShape& shape, cv::Mat& mat)
    {
      const std::string objectName = dataObjectName(message.memoryIndex);
      const detail::MappedSegment& segment = initialisedSegment(segments, message.segmentName);
      detail::ObjectLookup lookup{detail::ObjectLookup::Outcome::Missing, 0, 0, nullptr};
      readOrThrow(segments, segment, [&] {
        lookup =
          detail::findObject(segment.base, segment.size, objectName.data(), objectName.size());
      });
      if (lookup.outcome == detail::ObjectLookup::Outcome::Damaged)
        detail::throwSegmentFault(segment.name, bip::corrupted_error,
                                  std::string("is damaged: ") + lookup.damage);
      std::pair<const unsigned char*, std::size_t> object(nullptr, 0);
      if (lookup.outcome == detail::ObjectLookup::Outcome::Found)
        object = std::make_pair(segment.base + lookup.offset, lookup.count);
      // The message names this line: the check and the throw stay on it.
      // clang-format off
      if (object.first == nullptr) throw std::runtime_error(missingObjectText(__FILE__, __LINE__));
      // clang-format on
      if (message.length == 0)
        return ImageCopyResult{ImageCopy::NothingToCopy, std::string()};
      std::string fault = detail::pixelCountFault(message.length, object.second, shape);
      if (!fault.empty())
        return rejected(std::move(fault));
      // Shaped outside the guarded copy, which may not allocate.
      detail::shapeMatrix(shape, mat);
      try
        {
          readOrThrow(segments, segment, [&] {
            std::memcpy(mat.data, object.first, static_cast<std::size_t>(message.length));
          });
        }
      catch (const bip::interprocess_exception&)
        {
          mat.release(); // part old, part new pixels: nothing to show
          throw;
        }
      return copied;
    }

    bool holdsPixelsOf(const cv::Mat& landing, const ImageMessage& message,
                       const detail::ImageShape& shape)
    {
      return landing.data == message.pixels && landing.isContinuous() &&
             landing.rows == static_cast<int>(shape.height) &&
             landing.cols == static_cast<int>(shape.width) && landing.type() == shape.matType;
    }

    ImageCopyResult copyInlineImage(const ImageMessage& message, const detail::ImageShape& shape,
                                    cv::Mat& mat, const cv::Mat& landing)
    {
      if (message.pixelCount == 0)
        return rejected("inline image without pixel bytes");
      std::string fault = detail::pixelCountFault(static_cast<long long>(message.pixelCount),
                                                  message.pixelCount, shape);
      if (!fault.empty())
        return rejected(std::move(fault));
      if (holdsPixelsOf(landing, message, shape))
        mat = landing;
      else
        detail::copyPixels(message.pixels, shape, mat);
      return copied;
    }
  } // namespace

  std::string dataObjectName(int index)
  {
    return (boost::format("data_idx%d") % index).str();
  }

  std::string imageSourceOf(const ImageMessage& message)
  {
    if (!message.isShared)
      return "inline image";
    return "object '" + dataObjectName(message.memoryIndex) + "' of shared-memory segment '" +
           message.segmentName + "'";
  }

  ImageReader::ImageReader() : m_segments(new detail::SegmentMappings(keptSegments)) {}

  ImageReader::~ImageReader() = default;

  void ImageReader::releaseIdleSegments()
  {
    m_segments->dropIdle(idleSegment);
  }

  void ImageReader::releaseSegments()
  {
    m_segments->dropIdle(std::chrono::steady_clock::duration::zero());
  }

  ImageCopyResult ImageReader::read(const ImageMessage& message, cv::Mat& mat,
                                    const cv::Mat& landing)
  {
    const detail::ImageShape shape{message.width, message.height, message.matType & 0xFFF};
    if (message.isShared)
      return copySharedImage(*m_segments, message, shape, mat);
    return copyInlineImage(message, shape, mat, landing);
  }

  ImageRead ImageReader::tryRead(const ImageMessage& message, cv::Mat& mat, const cv::Mat& landing)
  {
    const auto failure = [&](ImageFault kind, const std::string& fault) {
      return ImageRead::failure(kind, imageSourceOf(message) + ": " + fault);
    };
    try
      {
        const ImageCopyResult copy = read(message, mat, landing);
        switch (copy.outcome)
          {
          case ImageCopy::Copied:
            return ImageRead::success(ImageTaken::Copied);
          case ImageCopy::NothingToCopy:
            return ImageRead::success(ImageTaken::NothingToCopy);
          case ImageCopy::Rejected:
            break;
          }
        return failure(ImageFault::Malformed, copy.fault);
      }
    catch (const bip::interprocess_exception& error)
      {
        return failure(ImageFault::SegmentUnreadable, error.what());
      }
    catch (const std::runtime_error& error)
      {
        // The one runtime_error of a read: the missing object.
        return failure(ImageFault::ObjectMissing, error.what());
      }
  }

  ImageCopyResult copyImage(const ImageMessage& message, cv::Mat& mat)
  {
    return ImageReader().read(message, mat);
  }
} // namespace USM
