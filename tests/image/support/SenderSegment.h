// A shared-memory segment as a sender creates it, and what the image tests
// check of pixels and mappings.
#ifndef IMAGE_TEST_SENDERSEGMENT_H
#define IMAGE_TEST_SENDERSEGMENT_H

#include "support/TestObjects.h"
#include "image_port/ImageSegment.h"
#include "image_port/InPort.h"

#include <boost/interprocess/shared_memory_object.hpp>

#include <opencv2/core/mat.hpp>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace image_test
{
  namespace bip = boost::interprocess;

  // 31 is odd, so 256 bytes in a row are all different and shifted data shows up. Seed 1 gives 7,
  // 38, 69; each further seed adds 7 to every byte, modulo 256.
  inline std::vector<unsigned char> patternBytes(std::size_t count, unsigned seed = 1)
  {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
      bytes[i] = static_cast<unsigned char>((i * 31 + seed * 7) & 0xFF);
    return bytes;
  }

  // The cast comes first so that the product is formed in size_t, not int. An 8 by 8 CV_8UC3 image
  // gives 8 * 8 * 3 = 192.
  inline std::size_t byteCount(int width, int height, int type)
  {
    return static_cast<std::size_t>(width) * height * CV_ELEM_SIZE(type);
  }

  // Rows with gaps between them cannot be compared as one run, hence isContinuous(). The size test
  // must precede std::equal, which would otherwise read past the end of a smaller mat.
  inline bool matHolds(const cv::Mat& mat, const std::vector<unsigned char>& bytes)
  {
    return mat.isContinuous() && mat.total() * mat.elemSize() == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), mat.data);
  }

  // A segment as a sender creates it, removed again by the test.
  class SenderSegment
  {
  public:
    explicit SenderSegment(std::size_t size = 1 << 20)
      : m_name(testObjectName("image_test") + "_" + std::to_string(nextNumber()))
    {
      bip::shared_memory_object::remove(m_name.c_str());
      m_segment.reset(new USM::ImageSegment(bip::create_only, m_name.c_str(), size));
    }
    ~SenderSegment()
    {
      // Destroying the ImageSegment unmaps it but leaves the name, so removal is a step of its
      // own.
      m_segment.reset();
      bip::shared_memory_object::remove(m_name.c_str());
    }

    void putObject(int index, const std::vector<unsigned char>& bytes)
    {
      unsigned char* object =
        m_segment->construct<unsigned char>(USM::dataObjectName(index).c_str())[bytes.size()](0);
      std::copy(bytes.begin(), bytes.end(), object);
    }

    // length is taken as given, not derived from width, height and type, so a test can send values
    // that contradict each other.
    USM::ImageMessage message(int index, long long length, int width, int height, int type) const
    {
      USM::ImageMessage m{};
      m.isShared = true;
      m.segmentName = m_name;
      m.memoryIndex = index;
      m.length = length;
      m.width = static_cast<unsigned>(width);
      m.height = static_cast<unsigned>(height);
      m.matType = type;
      return m;
    }

    const std::string& name() const { return m_name; }

    USM::ImageSegment& segment() { return *m_segment; }

  private:
    static int nextNumber()
    {
      static int next = 0;
      return next++;
    }

    std::string m_name;
    std::unique_ptr<USM::ImageSegment> m_segment;
  };

  // The process's mappings of the segment (the test's own included).
  inline int mappingsOf(const std::string& name)
  {
    // Linux lists a mapping here even after its object was removed, with the path still in the
    // line, so such mappings count too.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line))
      if (line.find("/dev/shm/" + name) != std::string::npos)
        ++count;
    return count;
  }

} // namespace image_test

#endif // IMAGE_TEST_SENDERSEGMENT_H
