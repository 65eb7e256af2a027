// An image message with a fuzzed header, put into the image InPort and read
// into a matrix with USM::InPort::read(cv::Mat&); for shared images the
// fuzzer first creates a segment of fuzzed size holding objects of fuzzed
// indices, sizes and contents.
//
// Whatever the header claims, the read copies exactly when the byte count
// matches the announced shape and fits its source, and then the matrix
// holds those bytes; otherwise the matrix, and any matrix it is a view of,
// stays as it was. A missing segment or object ends the read with the
// documented exception; nothing else may leave it.
#include "FuzzInput.h"
#include "FuzzPorts.h"

#include "image_port/ImageSegment.h"
#include "image_port/InPort.h"

#include "Timed_cvMat.hh"

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{
  namespace bip = boost::interprocess;

  // Sizes stay small enough for thousands of runs per second.
  const std::size_t segmentSizeUnit = 64;      // up to 4 MiB per segment
  const std::size_t objectSizeLimit = 1 << 16; // bytes per object
  const std::uint64_t matrixSizeLimit = 1 << 18;

  struct ImagePort
  {
    ImagePort() : port("image", value) { provider = fuzz::connectInPort(port, "little"); }

    RTC::Timed_cvMat value;
    USM::InPort<RTC::Timed_cvMat> port;
    OpenRTM::InPortCdr_var provider;
  };

  ImagePort& imagePort()
  {
    fuzz::initLoopbackOrb();
    // Lives as long as the process: its servants stay in the ORB.
    static ImagePort* port = new ImagePort();
    return *port;
  }

  // Named after the process, so that parallel fuzzers never share one;
  // scripts/fuzz removes it by this name when a fuzzer dies mid-input.
  const std::string& ownSegmentName()
  {
    static const std::string name = "fuzz_image_" + std::to_string(::getpid());
    return name;
  }

  std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed)
  {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
      bytes[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
    return bytes;
  }

  // The segment the fuzzer plays the sender with, removed again at the end.
  class SenderSegment
  {
  public:
    // Objects by index: their first byte (in this process's mapping) and size.
    typedef std::map<int, std::pair<const unsigned char*, std::size_t>> Objects;

    explicit SenderSegment(fuzz::FuzzInput& input)
    {
      bip::shared_memory_object::remove(ownSegmentName().c_str());
      const bool create = input.takeBool();
      const std::size_t size = (1 + input.take<std::uint16_t>()) * segmentSizeUnit;
      const int objectCount = input.take<std::uint8_t>() % 4;
      if (!create)
        return;
      try
        {
          m_segment.emplace(bip::create_only, ownSegmentName().c_str(), size);
        }
      catch (const bip::interprocess_exception&)
        {
          return; // too small to hold the segment's own bookkeeping
        }
      for (int i = 0; i < objectCount; ++i)
        addObject(input);
    }

    ~SenderSegment()
    {
      m_segment.reset();
      bip::shared_memory_object::remove(ownSegmentName().c_str());
    }

    bool exists() const { return m_segment.has_value(); }
    const Objects& objects() const { return m_objects; }

  private:
    // An object of unsigned char or of 32-bit words: the reader sees its
    // bytes either way.
    void addObject(fuzz::FuzzInput& input)
    {
      const int index = input.take<std::int8_t>(); // NOLINT(bugprone-signed-char-misuse): signed
      const bool words = input.takeBool();
      const std::size_t count =
        1 + input.take<std::uint16_t>() * (1 + input.take<std::uint8_t>() % 16);
      const std::uint8_t seed = input.take<std::uint8_t>();
      const std::string name = USM::dataObjectName(index);
      const std::size_t bytes = words ? count * 4 : count;
      if (m_objects.count(index) != 0 || bytes > objectSizeLimit)
        return;
      unsigned char* first = nullptr;
      try
        {
          if (words)
            first = reinterpret_cast<unsigned char*>(
              m_segment->construct<std::uint32_t>(name.c_str())[count](0));
          else
            first = m_segment->construct<unsigned char>(name.c_str())[count](0);
        }
      catch (const bip::bad_alloc&)
        {
          return; // does not fit the segment
        }
      const std::vector<std::uint8_t> contents = pattern(bytes, seed);
      std::memcpy(first, contents.data(), bytes);
      m_objects[index] = {first, bytes};
    }

    std::optional<USM::ImageSegment> m_segment;
    Objects m_objects;
  };

  // What the header says and how its byte count was chosen.
  struct Header
  {
    bool isShared;
    bool exactSegmentName;
    int countChoice;
    unsigned width;
    unsigned height;
    int matType;
    int memoryIndex;
    std::int32_t rawCount;
    std::int8_t countDelta;

    int shapeType() const { return matType & 0xFFF; }
    std::uint64_t imageBytes() const
    {
      return static_cast<std::uint64_t>(width) * height * CV_ELEM_SIZE(shapeType());
    }
  };

  Header takeHeader(fuzz::FuzzInput& input)
  {
    Header header;
    const std::uint8_t flags = input.take<std::uint8_t>();
    header.isShared = (flags & 1) != 0;
    header.exactSegmentName = (flags & 2) != 0;
    header.countChoice = (flags >> 2) & 3;
    header.width = input.take<std::uint16_t>();
    header.height = input.take<std::uint16_t>();
    header.matType = input.take<std::int32_t>();
    header.memoryIndex = input.take<std::int8_t>(); // NOLINT(bugprone-signed-char-misuse): signed
    header.rawCount = input.take<std::int32_t>();
    header.countDelta = input.take<std::int8_t>();
    return header;
  }

  // The byte count the message carries: arbitrary, the image's own size,
  // that size slightly off, or (shared) the size of the object it names.
  long long chosenCount(const Header& header, std::size_t objectBytes)
  {
    const long long exact = static_cast<long long>(header.imageBytes());
    switch (header.countChoice)
      {
      case 1:
        return exact;
      case 2:
        return exact + header.countDelta;
      case 3:
        return header.isShared ? static_cast<long long>(objectBytes) : header.rawCount;
      default:
        return header.rawCount;
      }
  }

  // The matrix before the read: empty, already of the announced shape, of
  // another small shape, or a view into a larger matrix.
  struct Target
  {
    cv::Mat parent; // views only
    cv::Mat mat;
  };

  Target takeTarget(fuzz::FuzzInput& input, const Header& header)
  {
    const int choice = input.take<std::uint8_t>() % 4;
    const bool announcedFits =
      header.width > 0 && header.height > 0 && header.imageBytes() <= matrixSizeLimit;
    int rows = 1 + input.take<std::uint8_t>() % 16;
    int cols = 1 + input.take<std::uint8_t>() % 16;
    int type = input.take<std::uint8_t>() % 128; // every depth, 1 to 16 channels
    if (choice != 2 && announcedFits)
      {
        rows = static_cast<int>(header.height);
        cols = static_cast<int>(header.width);
        type = header.shapeType();
      }
    Target target;
    if (choice == 0)
      return target;
    const std::uint8_t seed = input.take<std::uint8_t>();
    if (choice == 3)
      {
        target.parent.create(rows + 2, cols + 2, type);
        const std::vector<std::uint8_t> fill =
          pattern(target.parent.total() * target.parent.elemSize(), seed);
        std::memcpy(target.parent.data, fill.data(), fill.size());
        target.mat = target.parent(cv::Rect(1, 1, cols, rows));
        return target;
      }
    target.mat.create(rows, cols, type);
    const std::vector<std::uint8_t> fill =
      pattern(target.mat.total() * target.mat.elemSize(), seed);
    std::memcpy(target.mat.data, fill.data(), fill.size());
    return target;
  }

  bool sameBytes(const cv::Mat& a, const cv::Mat& b)
  {
    if (a.rows != b.rows || a.cols != b.cols || a.type() != b.type())
      return false;
    const std::size_t rowBytes = static_cast<std::size_t>(a.cols) * a.elemSize();
    for (int r = 0; r < a.rows; ++r)
      if (std::memcmp(a.ptr(r), b.ptr(r), rowBytes) != 0)
        return false;
    return true;
  }

  RTC::Timed_cvMat message(const Header& header, const std::string& segmentName, long long count,
                           const std::vector<std::uint8_t>& pixels, const std::string& dataType)
  {
    RTC::Timed_cvMat value;
    value.tm.sec = 1;
    value.tm.nsec = 2;
    value.data.data_type = dataType.c_str();
    value.data.mat_type = header.matType;
    value.data.width = static_cast<CORBA::UShort>(header.width);
    value.data.height = static_cast<CORBA::UShort>(header.height);
    value.data.bpp = 0;
    value.data.is_shared = header.isShared;
    value.data.name = segmentName.c_str();
    value.data.memory_index = header.memoryIndex;
    value.data.length = static_cast<CORBA::Long>(count);
    value.data.data.length(static_cast<CORBA::ULong>(pixels.size()));
    if (!pixels.empty())
      std::memcpy(value.data.data.get_buffer(), pixels.data(), pixels.size());
    return value;
  }

  // How the read ends. A read that returns has either copied or left the
  // matrix alone; the matrix tells which.
  enum class ReadEnd
  {
    Returned,
    MissingSegment,
    MissingObject
  };

  enum class Expected
  {
    Copy,
    Unchanged,
    MissingSegment,
    MissingObject
  };

  ReadEnd endOf(Expected expected)
  {
    switch (expected)
      {
      case Expected::MissingSegment:
        return ReadEnd::MissingSegment;
      case Expected::MissingObject:
        return ReadEnd::MissingObject;
      default:
        return ReadEnd::Returned;
      }
  }

  // The bytes of the image, from the object it names or from the message.
  const unsigned char* sourceOf(const Header& header, SenderSegment::Objects::const_iterator object,
                                const std::vector<std::uint8_t>& pixels)
  {
    return header.isShared ? object->second.first : pixels.data();
  }

  // A view the read may write into is one already shaped like the image
  // and continuous (a single row); every other byte of its parent stays.
  cv::Mat expectedParent(const cv::Mat& parentBefore, const Target& target, Expected expected,
                         const Header& header, SenderSegment::Objects::const_iterator object,
                         const std::vector<std::uint8_t>& pixels)
  {
    cv::Mat parent = parentBefore.clone();
    if (parent.empty() || expected != Expected::Copy || !target.mat.isContinuous() ||
        target.mat.datastart != target.parent.datastart)
      return parent;
    cv::Mat view = parent(cv::Rect(1, 1, target.mat.cols, target.mat.rows));
    std::memcpy(view.data, sourceOf(header, object, pixels), header.imageBytes());
    return parent;
  }

  Expected expectation(const Header& header, bool segmentReachable,
                       const SenderSegment::Objects& objects, long long count,
                       std::size_t available)
  {
    if (header.isShared)
      {
        if (!segmentReachable)
          return Expected::MissingSegment;
        if (objects.count(header.memoryIndex) == 0)
          return Expected::MissingObject;
      }
    const bool fits = count > 0 && static_cast<unsigned long long>(count) <= available &&
                      static_cast<std::uint64_t>(count) == header.imageBytes();
    return fits ? Expected::Copy : Expected::Unchanged;
  }

  ReadEnd readInto(ImagePort& image, cv::Mat& mat)
  {
    try
      {
        FUZZ_CHECK(image.port.read(mat));
        return ReadEnd::Returned;
      }
    catch (const bip::interprocess_exception&)
      {
        return ReadEnd::MissingSegment;
      }
    catch (const std::runtime_error& e)
      {
        static const char prefix[] = "Assertion failed cannot find shared memory in "
                                     "USM::InPort<struct RTC::Timed_cvMat>::read, file ";
        FUZZ_CHECK(std::strncmp(e.what(), prefix, sizeof prefix - 1) == 0);
        return ReadEnd::MissingObject;
      }
  }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  ImagePort& image = imagePort();
  fuzz::FuzzInput input(data, size);

  const Header header = takeHeader(input);
  SenderSegment segment(input);
  Target target = takeTarget(input, header);
  const std::string suffix = header.exactSegmentName ? std::string() : input.takeString(32);
  const std::string dataType = input.takeString(16);
  const std::uint8_t pixelSeed = input.take<std::uint8_t>();

  const bool segmentReachable = segment.exists() && suffix.empty();
  const auto object = segment.objects().find(header.memoryIndex);
  const std::size_t objectBytes = object == segment.objects().end() ? 0 : object->second.second;

  long long count = chosenCount(header, objectBytes);
  std::vector<std::uint8_t> pixels;
  if (!header.isShared)
    {
      // An inline image carries its bytes; absurd counts carry whatever is left.
      const bool plausible = count > 0 && static_cast<unsigned long long>(count) <= matrixSizeLimit;
      pixels = plausible ? pattern(static_cast<std::size_t>(count), pixelSeed) : input.takeRest();
      count = static_cast<long long>(pixels.size());
    }
  else if (count > INT32_MAX || count < INT32_MIN)
    {
      count = header.rawCount;
    }

  const std::size_t available = header.isShared ? objectBytes : pixels.size();
  const Expected expected =
    expectation(header, segmentReachable, segment.objects(), count, available);

  const cv::Mat before = target.mat.clone();
  const cv::Mat parentBefore = target.parent.clone();
  const unsigned char* bufferBefore = target.mat.data;
  const bool reusable = target.mat.isContinuous() && target.mat.data != nullptr &&
                        target.mat.rows == static_cast<int>(header.height) &&
                        target.mat.cols == static_cast<int>(header.width) &&
                        target.mat.type() == header.shapeType();

  const std::vector<std::uint8_t> octets =
    fuzz::marshal(message(header, ownSegmentName() + suffix, count, pixels, dataType), true);
  FUZZ_CHECK(image.provider->put(fuzz::toCdrData(octets)) == OpenRTM::PORT_OK);

  FUZZ_CHECK(readInto(image, target.mat) == endOf(expected));
  FUZZ_CHECK(!image.port.isNew());
  FUZZ_CHECK(sameBytes(target.parent,
                       expectedParent(parentBefore, target, expected, header, object, pixels)));
  if (expected != Expected::Copy)
    {
      FUZZ_CHECK(target.mat.data == bufferBefore && sameBytes(target.mat, before));
      return 0;
    }

  const unsigned char* source = sourceOf(header, object, pixels);
  FUZZ_CHECK(target.mat.rows == static_cast<int>(header.height));
  FUZZ_CHECK(target.mat.cols == static_cast<int>(header.width));
  FUZZ_CHECK(target.mat.type() == header.shapeType());
  FUZZ_CHECK(target.mat.isContinuous());
  FUZZ_CHECK(std::memcmp(target.mat.data, source, static_cast<std::size_t>(count)) == 0);
  // A shared image is copied into a matrix of its shape that the caller
  // holds; an inline one may instead have been decoded straight into a
  // matrix of the port's, which mat then shares.
  if (reusable && header.isShared)
    FUZZ_CHECK(target.mat.data == bufferBefore);
  return 0;
}
