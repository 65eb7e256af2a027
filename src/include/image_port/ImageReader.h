// Reading the pixels of an image message: from the message itself, or from
// the named shared-memory object the sender wrote. Needs none of the
// middleware's interfaces, so that a tool which receives images on its own
// can read them as the image port does.
#ifndef IMAGE_PORT_IMAGEREADER_H
#define IMAGE_PORT_IMAGEREADER_H

#include <tools/Result.h>

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace USM
{
  // "data_idx" followed by index in signed decimal ("data_idx-1").
  std::string dataObjectName(int index);

  // What an image message says about its pixels.
  struct ImageMessage
  {
    bool isShared;
    std::string segmentName;     // shared only
    int memoryIndex;             // shared only
    long long length;            // shared only: pixel bytes in the object
    const unsigned char* pixels; // inline only; null when the sequence is empty
    std::size_t pixelCount;      // inline only
    unsigned width;
    unsigned height;
    int matType; // only the low 12 bits are used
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

  // What is wrong with an image a sender sent; the message of a failed
  // read names the image's source and says the rest.
  enum class ImageFault
  {
    // The byte count does not fit the message's own header or its source,
    // or an inline image carries no pixel bytes.
    Malformed,
    // The shared-memory segment cannot be opened or is not sound: missing,
    // not a regular shared-memory object, still being initialised by its
    // creator, damaged, or changed size while being read.
    SegmentUnreadable,
    // The segment holds no object of the message's index.
    ObjectMissing
  };

  // What a successful read did.
  enum class ImageTaken
  {
    // No datum could be taken from the port; mat untouched.
    Nothing,
    // The image's pixels are in mat.
    Copied,
    // A shared image of length 0: the object was found, mat as it was.
    NothingToCopy
  };

  // The result of the product's image read: every fault of a sender's
  // image is a failure of this result, none an exception.
  using ImageRead = tools::Result<ImageTaken, ImageFault>;

  // Which datum a read takes from a port's buffer.
  enum class TakePolicy
  {
    // The oldest unread one: a datum per read, none lost.
    Next,
    // The newest: the older unread data are dropped without copying their
    // pixels (and counted), so what is read is the latest the sender sent.
    Newest
  };

  namespace detail
  {
    class SegmentMappings;
  }

  // Copies the pixels of image messages into matrices. A shared image's
  // segment is opened by name for every image, without blocking and
  // without following links; a regular shared-memory object is mapped
  // read-only, and a few mappings are kept between images while they are
  // provably of the same object (same device, inode and size). The segment
  // is read as untrusted memory: its own lock is not taken, its index is
  // checked as it is walked, and an object that shrinks while it is read
  // ends that read only. Every read finishes within about a second. One
  // reader serves one thread.
  class ImageReader
  {
  public:
    ImageReader();
    ~ImageReader();
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // Copies the pixels of message into mat; mat changes only when the
    // result is Copied, except that a shared object which shrinks during
    // the copy leaves mat empty (its pixels would be partly old). An
    // inline image whose pixels are already in `landing`, a matrix of the
    // image's own shape, is not copied: mat then shares landing. Throws
    // boost::interprocess::interprocess_exception when the segment cannot
    // be opened or is unsound: missing, not a regular shared-memory
    // object, still being initialised by its creator after a second,
    // damaged, or changed size while being read; and std::runtime_error
    // when it has no such object.
    ImageCopyResult read(const ImageMessage& message, cv::Mat& mat,
                         const cv::Mat& landing = cv::Mat());

    // The same read with every fault in the result: the exceptions above
    // and a rejected message become failures whose message is the
    // image's source (imageSourceOf), ": " and what was wrong.
    ImageRead tryRead(const ImageMessage& message, cv::Mat& mat,
                      const cv::Mat& landing = cv::Mat());

    // Unmaps the segments no image came from for a second, so that a
    // removed segment's memory is not kept alive by this reader.
    void releaseIdleSegments();

    // Unmaps every segment (the next image maps its segment afresh).
    void releaseSegments();

  private:
    std::unique_ptr<detail::SegmentMappings> m_segments;
  };

  // One read with a reader of its own, which keeps no mapping afterwards.
  ImageCopyResult copyImage(const ImageMessage& message, cv::Mat& mat);

  // Where the pixels of message were to come from, for a log line: "inline
  // image" or the object and segment names.
  std::string imageSourceOf(const ImageMessage& message);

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

} // namespace USM

#endif // IMAGE_PORT_IMAGEREADER_H
