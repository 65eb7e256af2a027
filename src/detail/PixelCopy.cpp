/*
 * Checks an announced pixel byte count against an image's shape, then shapes a matrix and fills it
 * with one block copy. The check and the copy both take their size from imageByteCount, so a count
 * that passed is exactly the number of bytes copied.
 */
#include "detail/PixelCopy.h"

#include <cstring>
#include <sstream>

namespace USM
{
  namespace detail
  {
    std::uint64_t imageByteCount(const ImageShape& shape)
    {
      // The cast widens the first factor, so the whole product is 64-bit: 640 x 480 at 3 bytes an
      // element gives 921600.
      return static_cast<std::uint64_t>(shape.width) * shape.height * CV_ELEM_SIZE(shape.matType);
    }

    std::string pixelCountFault(long long count, std::uint64_t available, const ImageShape& shape)
    {
      std::ostringstream fault;
      const std::uint64_t needed = imageByteCount(shape);
      // The sign is tested first: cast to unsigned, a negative count would become a huge one.
      if (count < 0)
        fault << "negative pixel byte count " << count;
      else if (static_cast<std::uint64_t>(count) > available)
        fault << "pixel byte count " << count << " exceeds the " << available
              << " bytes of the source";
      else if (static_cast<std::uint64_t>(count) != needed)
        fault << "pixel byte count " << count << " does not match " << shape.width << "x"
              << shape.height << " of type " << shape.matType << " (" << needed << " bytes)";
      return fault.str();
    }

    void shapeMatrix(const ImageShape& shape, cv::Mat& mat)
    {
      // One block copy needs a continuous buffer; create() would keep the
      // rows of a sub-matrix view of the same shape.
      if (!mat.isContinuous())
        mat.release();
      mat.create(static_cast<int>(shape.height), static_cast<int>(shape.width), shape.matType);
    }

    void copyPixels(const unsigned char* src, const ImageShape& shape, cv::Mat& mat)
    {
      shapeMatrix(shape, mat);
      std::memcpy(mat.data, src, static_cast<std::size_t>(imageByteCount(shape)));
    }
  } // namespace detail
} // namespace USM
