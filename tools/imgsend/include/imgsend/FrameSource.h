// Where imgsend's pictures come from: the test pattern, or image files.
#ifndef IMGSEND_FRAMESOURCE_H
#define IMGSEND_FRAMESOURCE_H

#include "imgsend/SenderSettings.h"
#include "tools/Result.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imgsend
{
  class FrameSource
  {
  public:
    virtual ~FrameSource();
    // Frame `counter`: a continuous matrix of the settings' size and
    // format. Valid until the next call.
    virtual const cv::Mat& frame(std::uint32_t counter) = 0;
  };

  // The source the settings name. A file or folder is read at once (every
  // picture scaled and converted, a folder's files in name order, files
  // that are not images skipped); fails when no picture can be read.
  tools::Result<std::unique_ptr<FrameSource>> makeFrameSource(const SenderSettings& settings);
} // namespace imgsend

#endif // IMGSEND_FRAMESOURCE_H
