// The image InPort: the middleware's InPort plus read(cv::Mat&), which
// copies the pixels of the received image into a matrix, from the message
// itself or from a named shared-memory object the sender wrote.
#ifndef USM_SHAREDMEMORY_H
#define USM_SHAREDMEMORY_H

#include <rtm/InPort.h>

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <string>

namespace USM
{
  // "data_idx" followed by index in signed decimal ("data_idx-1").
  std::string dataObjectName(int index);

  // What an image message says about its pixels.
  struct ImageMessage
  {
    bool isShared;
    std::string segmentName;   // shared only
    int memoryIndex;           // shared only
    long long length;          // shared only: pixel bytes in the object
    const unsigned char* pixels; // inline only; null when the sequence is empty
    std::size_t pixelCount;    // inline only
    unsigned width;
    unsigned height;
    int matType;               // only the low 12 bits are used
  };

  enum class ImageCopy
  {
    Copied,
    // A shared image of length 0: the object was found, nothing copied.
    NothingToCopy,
    // The message cannot describe the bytes it points to; see fault.
    Rejected
  };

  struct ImageCopyResult
  {
    ImageCopy outcome;
    std::string fault; // Rejected only
  };

  // Copies the pixels of message into mat; mat changes only when the
  // result is Copied. A shared image opens its segment (waiting at most a
  // second for its creator to finish initialising it), looks the object
  // up, copies and closes the segment again. Throws
  // boost::interprocess::interprocess_exception when the segment cannot be
  // opened, and std::runtime_error when it has no such object.
  ImageCopyResult copyImage(const ImageMessage& message, cv::Mat& mat);

  // The image fields of a value with a cvMat-like member `data`.
  template <class DataType>
  ImageMessage imageMessageOf(const DataType& value)
  {
    const auto& image = value.data;
    ImageMessage message;
    message.isShared = image.is_shared;
    message.segmentName = static_cast<const char*>(image.name);
    message.memoryIndex = image.memory_index;
    message.length = image.length;
    message.pixelCount = image.data.length();
    message.pixels = message.pixelCount == 0 ? nullptr : image.data.get_buffer();
    message.width = image.width;
    message.height = image.height;
    message.matType = image.mat_type;
    return message;
  }

  template <class DataType>
  class InPort : public RTC::InPort<DataType>
  {
  public:
    // The buffer arguments fixed here are the ones the base ignores.
    InPort(const char* name, DataType& value)
      : RTC::InPort<DataType>(name, value, 64, false, false, 0, 0),
        m_valueRef(value)
    {
    }

    ~InPort() override {}

    bool read() override { return RTC::InPort<DataType>::read(); }

    // False when no datum could be taken (mat untouched). Otherwise the
    // datum is in the bound value and its pixels in mat; a message whose
    // byte count does not fit its own header or source is logged and
    // leaves mat as it was.
    bool read(cv::Mat& mat)
    {
      if (!RTC::InPort<DataType>::read())
        return false;
      ImageCopyResult result = copyImage(imageMessageOf(m_valueRef), mat);
      if (result.outcome == ImageCopy::Rejected)
        RTC_LOG_STR(this->rtclog, RTC::Logger::RTL_ERROR,
                    this->name() << ": image ignored: " << result.fault);
      return true;
    }

  private:
    DataType& m_valueRef;
  };
} // namespace USM

#endif // USM_SHAREDMEMORY_H
