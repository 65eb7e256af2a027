/*
 * Rewrites a CDR-encoded image whose pixels lie in shared memory into one that carries them
 * itself. The buffer is decoded, the pixels are fetched through the reader, and the value is
 * encoded again over the old buffer. True means the buffer was replaced; with false or a failure
 * it is left as it was, because the one write to it comes last.
 */
#include "detail/SharedImages.h"

#include <omniORB4/CORBA.h>

#include "Timed_cvMat.hh"

#include <cstring>

#include "detail/DataStreamCodeSet.h"

namespace rtctl
{
  namespace detail
  {
    tools::Result<bool> SharedImageInliner::inlinePixels(std::vector<unsigned char>& cdr,
                                                         bool littleEndian)
    {
      RTC::Timed_cvMat value;
      try
        {
          cdrMemoryStream in;
          in.put_octet_array(cdr.data(), static_cast<CORBA::ULong>(cdr.size()));
          in.rewindInputPtr();
          in.setByteSwapFlag(littleEndian);
          useLatin1(in);
          value <<= in;
        }
      catch (const CORBA::SystemException& failure)
        {
          return tools::Result<bool>::failure("a datum of " + std::to_string(cdr.size()) +
                                              " octets is no image: " + failure._name());
        }
      if (!value.data.is_shared)
        return tools::Result<bool>::success(false);

      cv::Mat pixels;
      const USM::ImageRead read = m_reader.tryRead(USM::imageMessageOf(value), pixels);
      if (!read.ok())
        return tools::Result<bool>::failure(read.error());
      if (read.value() != USM::ImageTaken::Copied)
        return tools::Result<bool>::success(false);

      // memcpy needs the rows back to back, so a matrix with gaps is cloned first. A 640 by 480
      // image of 3 octets per pixel gives 307200 * 3 = 921600 bytes.
      const cv::Mat continuous = pixels.isContinuous() ? pixels : pixels.clone();
      const std::size_t bytes = continuous.total() * continuous.elemSize();
      value.data.is_shared = false;
      value.data.name = CORBA::string_dup("");
      value.data.memory_index = 0;
      value.data.length = static_cast<CORBA::Long>(bytes);
      value.data.data.length(static_cast<CORBA::ULong>(bytes));
      std::memcpy(value.data.data.get_buffer(), continuous.data, bytes);

      cdrMemoryStream out;
      out.setByteSwapFlag(littleEndian);
      useLatin1(out);
      value >>= out;
      // The pointer refers to memory of out, so the octets are copied before out is destroyed.
      const unsigned char* begin = static_cast<const unsigned char*>(out.bufPtr());
      cdr.assign(begin, begin + out.bufSize());
      return tools::Result<bool>::success(true);
    }
  } // namespace detail
} // namespace rtctl
