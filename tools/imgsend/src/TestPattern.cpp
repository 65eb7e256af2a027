/*
 * Draws a test picture and reads its frame number back. The top band shows the counter as 32 black
 * or white cells, a fixed gradient fills the rows down to the middle, and a bar moves across the
 * lower half. redrawTestPattern renews the two changing bands on a picture from renderTestPattern.
 * Drawing and decoding share the band height and cell columns, so both sides must use the same
 * layout.
 */
#include "imgsend/TestPattern.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace imgsend
{
  namespace
  {
    const int counterBits = 32;
    const cv::Vec3b barColour(0, 255, 255);
    const cv::Vec3b barBackground(96, 32, 0);

    int counterBandHeight(int height)
    {
      return std::max(1, height / 8);
    }

    cv::Range cellColumns(int bit, int width)
    {
      // Multiplying before dividing makes neighbouring cells meet without gaps at any width: at
      // 100 pixels the first cells are columns 0-2 and 3-5, and the last ends at 100.
      return cv::Range(bit * width / counterBits, (bit + 1) * width / counterBits);
    }

    void drawCounter(cv::Mat& picture, std::uint32_t counter)
    {
      // A row range is a view, so painting the band changes the picture itself.
      cv::Mat band = picture.rowRange(0, counterBandHeight(picture.rows));
      for (int bit = 0; bit < counterBits; ++bit)
        {
          // The highest bit is leftmost: counter 5 whitens cells 29 and 31.
          const bool set = (counter >> (counterBits - 1 - bit)) & 1u;
          band.colRange(cellColumns(bit, picture.cols))
            .setTo(set ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 0));
        }
    }

    void drawStaticBand(cv::Mat& picture)
    {
      const cv::Range rows = staticBandRows(picture.rows);
      for (int y = rows.start; y < rows.end; ++y)
        {
          cv::Vec3b* row = picture.ptr<cv::Vec3b>(y);
          for (int x = 0; x < picture.cols; ++x)
            row[x] = cv::Vec3b(static_cast<uchar>(x * 255 / picture.cols),
                               static_cast<uchar>((y - rows.start) * 255 / rows.size()),
                               static_cast<uchar>(255 - x * 255 / picture.cols));
        }
    }

    void drawBar(cv::Mat& picture, std::uint32_t counter)
    {
      cv::Mat half = picture.rowRange(staticBandRows(picture.rows).end, picture.rows);
      half.setTo(cv::Scalar(barBackground[0], barBackground[1], barBackground[2]));
      const int barWidth = std::max(2, picture.cols / 40);
      const int step = std::max(1, picture.cols / 120);
      const int positions = picture.cols - barWidth + 1;
      // At width 640 the bar is 16 wide, the step 5 and there are 625 positions, so counter 124
      // puts it at 620 and 125 back at 0. The 64-bit product keeps a large counter from wrapping
      // early.
      const int x = static_cast<int>((static_cast<std::uint64_t>(counter) * step) % positions);
      half.colRange(x, x + barWidth).setTo(cv::Scalar(barColour[0], barColour[1], barColour[2]));
    }

    // Channel 0 of image as 8-bit values.
    cv::Mat firstChannel8(const cv::Mat& image)
    {
      cv::Mat channel;
      // One channel is enough, as black and white cells have equal values in the colour channels.
      cv::extractChannel(image, channel, 0);
      switch (channel.depth())
        {
        case CV_16U:
          // Reverses the scale of 257 used for gray16.
          channel.convertTo(channel, CV_8U, 1.0 / 257.0);
          break;
        case CV_32F:
          channel.convertTo(channel, CV_8U, 255.0);
          break;
        default:
          break;
        }
      return channel;
    }
  } // namespace

  cv::Range staticBandRows(int height)
  {
    return cv::Range(counterBandHeight(height), height / 2);
  }

  cv::Mat renderTestPattern(std::uint32_t counter, int width, int height)
  {
    cv::Mat picture(height, width, CV_8UC3);
    drawStaticBand(picture);
    // The new matrix starts with undefined pixels; this fills the rows that the gradient leaves
    // out.
    redrawTestPattern(picture, counter);
    return picture;
  }

  void redrawTestPattern(cv::Mat& picture, std::uint32_t counter)
  {
    drawCounter(picture, counter);
    drawBar(picture, counter);
  }

  boost::optional<std::uint32_t> decodeFrameCounter(const cv::Mat& image)
  {
    if (image.cols < minPatternWidth || image.rows < minPatternHeight)
      return boost::none;
    const cv::Mat channel = firstChannel8(image);
    const int y = counterBandHeight(image.rows) / 2;
    std::uint32_t counter = 0;
    for (int bit = 0; bit < counterBits; ++bit)
      {
        const cv::Range cell = cellColumns(bit, image.cols);
        // Samples the middle of the cell, away from edges that scaling may blur: at width 640 the
        // first cell spans columns 0-19 and column 9 is read.
        const uchar value = channel.at<uchar>(y, (cell.start + cell.end - 1) / 2);
        // A value from 33 to 223 is neither clearly black nor white, and one such cell rejects the
        // whole number instead of returning a wrong one.
        if (value > 32 && value < 224)
          return boost::none;
        // Shifting left rebuilds the number in drawCounter's order, highest bit first.
        counter = (counter << 1) | (value >= 224 ? 1u : 0u);
      }
    return counter;
  }
} // namespace imgsend
