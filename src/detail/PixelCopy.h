// Checking and copying the pixel bytes of an image message into a matrix.
#ifndef USM_DETAIL_PIXELCOPY_H
#define USM_DETAIL_PIXELCOPY_H

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <string>

namespace USM
{
  namespace detail
  {
    // The shape an image message announces; matType already masked to
    // OpenCV's 12 type bits.
    struct ImageShape
    {
      unsigned width;
      unsigned height;
      int matType;
    };

    // height x width x element size: the bytes of a continuous matrix of
    // that shape. Cannot overflow: both sides are 16-bit and an element is
    // at most 4096 bytes.
    std::uint64_t imageByteCount(const ImageShape& shape);

    // Why `count` bytes, taken from a source that holds `available` bytes,
    // cannot fill an image of `shape`; empty when they can. The count must
    // be exactly the image's byte count and must not exceed the source.
    std::string pixelCountFault(long long count, std::uint64_t available, const ImageShape& shape);

    // Shapes mat as one continuous matrix of shape, reusing its buffer when
    // rows, columns and type already match.
    void shapeMatrix(const ImageShape& shape, cv::Mat& mat);

    // Shapes mat and copies imageByteCount(shape) bytes from src into it.
    // The caller has checked the count with pixelCountFault.
    void copyPixels(const unsigned char* src, const ImageShape& shape, cv::Mat& mat);
  } // namespace detail
} // namespace USM

#endif // USM_DETAIL_PIXELCOPY_H
