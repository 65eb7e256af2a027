#include "imgsend/FrameSource.h"

#include "imgsend/PixelFormat.h"
#include "imgsend/TestPattern.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace imgsend
{
  namespace
  {
    class PatternSource : public FrameSource
    {
    public:
      explicit PatternSource(const SenderSettings& settings)
        : m_format(settings.format),
          m_picture(renderTestPattern(0, settings.width, settings.height))
      {
      }

      // The picture is drawn once; each frame redraws only the counter
      // and the bar.
      const cv::Mat& frame(std::uint32_t counter) override
      {
        redrawTestPattern(m_picture, counter);
        m_frame = convertFromBgr(m_picture, m_format);
        return m_frame;
      }

    private:
      PixelFormat m_format;
      cv::Mat m_picture; // BGR
      cv::Mat m_frame;
    };

    class PictureSource : public FrameSource
    {
    public:
      explicit PictureSource(std::vector<cv::Mat> pictures) : m_pictures(std::move(pictures)) {}

      const cv::Mat& frame(std::uint32_t counter) override
      {
        return m_pictures[counter % m_pictures.size()];
      }

    private:
      std::vector<cv::Mat> m_pictures;
    };

    std::vector<std::string> picturePaths(const std::string& path)
    {
      std::error_code error;
      if (!std::filesystem::is_directory(path, error))
        return {path};
      std::vector<std::string> paths;
      for (const auto& entry : std::filesystem::directory_iterator(path, error))
        if (entry.is_regular_file(error))
          paths.push_back(entry.path().string());
      std::sort(paths.begin(), paths.end());
      return paths;
    }

    cv::Mat preparedPicture(const cv::Mat& bgr, const SenderSettings& settings)
    {
      cv::Mat sized;
      cv::resize(bgr, sized, cv::Size(settings.width, settings.height), 0, 0, cv::INTER_AREA);
      return convertFromBgr(sized, settings.format);
    }
  } // namespace

  FrameSource::~FrameSource() {}

  std::variant<std::unique_ptr<FrameSource>, std::string>
  makeFrameSource(const SenderSettings& settings)
  {
    if (settings.picturePath.empty())
      return std::unique_ptr<FrameSource>(new PatternSource(settings));
    std::vector<cv::Mat> pictures;
    for (const std::string& path : picturePaths(settings.picturePath))
      {
        cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        if (!bgr.empty())
          pictures.push_back(preparedPicture(bgr, settings));
      }
    if (pictures.empty())
      return "no readable image at '" + settings.picturePath + "'";
    return std::unique_ptr<FrameSource>(new PictureSource(std::move(pictures)));
  }
} // namespace imgsend
