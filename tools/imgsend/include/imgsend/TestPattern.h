// imgsend's test picture. From the top:
// - a band of 32 cells, white for a 1 and black for a 0, holding the frame
//   counter, most significant bit first, so a screenshot tells which frame
//   it shows;
// - a band that is the same in every frame (colour gradients), by which a
//   picture of the screen can be found and compared;
// - a lower half with a yellow bar that moves with the counter, so motion
//   is visible.
#ifndef IMGSEND_TESTPATTERN_H
#define IMGSEND_TESTPATTERN_H

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <boost/optional.hpp>
#include <string>

namespace imgsend
{
  // Pictures of at least this size can carry the counter.
  const int minPatternWidth = 32;
  const int minPatternHeight = 8;

  // The frame `counter` as a continuous CV_8UC3 picture of width x height
  // (at least the minimum size).
  cv::Mat renderTestPattern(std::uint32_t counter, int width, int height);

  // Turns picture, a pattern renderTestPattern made for any counter, into
  // the frame `counter` by redrawing only what changes with the counter.
  void redrawTestPattern(cv::Mat& picture, std::uint32_t counter);

  // The rows of the band that does not change from frame to frame.
  cv::Range staticBandRows(int height);

  // The counter a picture of the pattern shows, in any format that
  // convertFromBgr produces; empty when image is smaller than the minimum
  // or a cell is neither clearly black nor clearly white.
  boost::optional<std::uint32_t> decodeFrameCounter(const cv::Mat& image);
} // namespace imgsend

#endif // IMGSEND_TESTPATTERN_H
