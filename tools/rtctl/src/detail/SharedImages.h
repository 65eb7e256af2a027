// The pixels of an image a sender handed over in shared memory, put into
// the datum itself, so that a recording of it stands alone.
#ifndef RTCTL_DETAIL_SHARED_IMAGES_H
#define RTCTL_DETAIL_SHARED_IMAGES_H

#include <string>
#include <vector>

#include "image_port/ImageReader.h"
#include "tools/Result.h"

namespace rtctl
{
  namespace detail
  {
    // One per thread: the reader keeps a few segment mappings between
    // images.
    class SharedImageInliner
    {
    public:
      // cdr is a Timed_cvMat datum in the given byte order. A shared image
      // is rewritten in place as an inline one with the pixels read from
      // the sender's object now (true); an inline image, or a shared one of
      // no pixels, is left as it is (false). A failure says why the datum
      // or its pixels could not be read, and leaves cdr as it was.
      tools::Result<bool> inlinePixels(std::vector<unsigned char>& cdr, bool littleEndian);

    private:
      USM::ImageReader m_reader;
    };
  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_SHARED_IMAGES_H
