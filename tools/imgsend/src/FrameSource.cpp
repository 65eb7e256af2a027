/*
 * Supplies the frames to send, either a test pattern redrawn per call or pictures loaded, scaled
 * and converted once at creation. makeFrameSource picks the pattern when picturePath is empty and
 * fails when no picture could be read. Callers then ask frame(counter) for a reference to a matrix
 * that the source keeps.
 */
#include "imgsend/FrameSource.h"

#include "imgsend/PixelFormat.h"
#include "imgsend/TestPattern.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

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
        // For bgr8 the conversion returns m_picture's own pixels, so the next call redraws the
        // frame handed out before.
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
        // Pictures repeat in turn: with three of them, counter 4 gives index 1. The list must not
        // be empty, which makeFrameSource checks first.
        return m_pictures[counter % m_pictures.size()];
      }

    private:
      std::vector<cv::Mat> m_pictures;
    };

    bool hasFileType(const std::string& path, mode_t type)
    {
      struct stat status;
      return ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type;
    }

    // The path itself, or the regular files of the folder it names (links
    // followed) in name order.
    std::vector<std::string> picturePaths(const std::string& path)
    {
      if (!hasFileType(path, S_IFDIR))
        return {path};
      std::vector<std::string> paths;
      DIR* folder = ::opendir(path.c_str());
      if (folder == nullptr)
        return paths;
      const std::string prefix = path.back() == '/' ? path : path + "/";
      while (const dirent* entry = ::readdir(folder))
        {
          // The entries "." and ".." come up here too; being folders, they fail the regular-file
          // test.
          const std::string file = prefix + entry->d_name;
          if (hasFileType(file, S_IFREG))
            paths.push_back(file);
        }
      ::closedir(folder);
      // readdir promises no order, so sorting makes the sequence repeatable.
      std::sort(paths.begin(), paths.end());
      return paths;
    }

    cv::Mat preparedPicture(const cv::Mat& bgr, const SenderSettings& settings)
    {
      cv::Mat sized;
      // Stretches to exactly width x height without keeping the aspect ratio, so pictures of
      // different sizes all yield the same byte count, which the fixed-size shared slots need.
      cv::resize(bgr, sized, cv::Size(settings.width, settings.height), 0, 0, cv::INTER_AREA);
      return convertFromBgr(sized, settings.format);
    }
  } // namespace

  FrameSource::~FrameSource() {}

  tools::Result<std::unique_ptr<FrameSource>> makeFrameSource(const SenderSettings& settings)
  {
    typedef tools::Result<std::unique_ptr<FrameSource>> Made;
    if (settings.picturePath.empty())
      return Made::success(std::unique_ptr<FrameSource>(new PatternSource(settings)));
    std::vector<cv::Mat> pictures;
    for (const std::string& path : picturePaths(settings.picturePath))
      {
        cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        // imread returns an empty matrix for a file it cannot decode, so other files in a folder
        // are skipped.
        if (!bgr.empty())
          pictures.push_back(preparedPicture(bgr, settings));
      }
    if (pictures.empty())
      return Made::failure("no readable image at '" + settings.picturePath + "'");
    return Made::success(std::unique_ptr<FrameSource>(new PictureSource(std::move(pictures))));
  }
} // namespace imgsend
