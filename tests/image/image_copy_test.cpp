// Copying an image message's pixels into a matrix: inline and from shared
// memory, buffer reuse, and messages whose byte counts do not fit.
#include "support/TestObjects.h"
#include "image_port/ImageSegment.h"
#include "image_port/InPort.h"
#include "image/support/SenderSegment.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace bip = boost::interprocess;
using image_test::byteCount;
using image_test::mappingsOf;
using image_test::matHolds;
using image_test::patternBytes;
using image_test::SenderSegment;

namespace
{
  // Turns image messages into matrices and checks the outcome, first through copyImage, which
  // answers Copied, NothingToCopy or Rejected and throws when a segment or object is missing, then
  // through ImageReader::tryRead, which returns such failures in its result. Inline cases wrap a
  // byte vector with inlineMessage; shared cases put objects into a SenderSegment and take the
  // message from it. The message only borrows the vector's bytes, so the vector must outlive the
  // copy. Rejection tests fill the matrix with a known value first, so that a stray write or a
  // changed size shows.
  USM::ImageMessage inlineMessage(const std::vector<unsigned char>& pixels, int width, int height,
                                  int type)
  {
    // The braces zero whatever is not set below. The shared-memory fields then get useless values,
    // so a copy that consulted them for an inline image would go wrong visibly.
    USM::ImageMessage message{};
    message.isShared = false;
    message.segmentName = "not read";
    message.memoryIndex = 12345;
    message.length = -99; // not read for an inline image
    // An empty vector's data() may or may not be null, so null is set explicitly to give the case
    // without pixels one fixed form.
    message.pixels = pixels.empty() ? nullptr : pixels.data();
    message.pixelCount = pixels.size();
    message.width = static_cast<unsigned>(width);
    message.height = static_cast<unsigned>(height);
    message.matType = type;
    return message;
  }

  // The type is an OpenCV code for depth and channels together, so it decides the bytes per
  // element: 17x5 CV_16UC1 needs 17 * 5 * 2 = 170 bytes.
  struct ShapeCase
  {
    int width;
    int height;
    int type;
  };

  // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
  // ShapeCase; without it a failed case would be printed as raw bytes.
  void PrintTo(const ShapeCase& c, std::ostream* os)
  {
    *os << c.width << 'x' << c.height << ' ' << cv::typeToString(c.type);
  }

  class InlineImage : public ::testing::TestWithParam<ShapeCase>
  {
  };

  TEST_P(InlineImage, LandsInTheMatrixWithItsShapeAndBytes)
  {
    const ShapeCase c = GetParam();
    const std::vector<unsigned char> bytes = patternBytes(byteCount(c.width, c.height, c.type));
    // Starts empty, so the copy has to give the matrix its shape, type and buffer itself.
    cv::Mat mat;
    USM::ImageCopyResult result =
      USM::copyImage(inlineMessage(bytes, c.width, c.height, c.type), mat);
    EXPECT_EQ(USM::ImageCopy::Copied, result.outcome) << result.fault;
    EXPECT_EQ(c.height, mat.rows);
    EXPECT_EQ(c.width, mat.cols);
    EXPECT_EQ(c.type, mat.type());
    EXPECT_TRUE(matHolds(mat, bytes));
  }

  // Odd widths and elements of 1 to 40 bytes catch a size worked out from the wrong factor.
  // CV_64FC(5) goes past the four channels that have ready-made names: 3 * 2 * 5 * 8 = 240 bytes.
  INSTANTIATE_TEST_SUITE_P(Shapes, InlineImage,
                           ::testing::Values(ShapeCase{1, 1, CV_8UC1}, ShapeCase{2, 1, CV_8UC3},
                                             ShapeCase{640, 480, CV_8UC3},
                                             ShapeCase{33, 7, CV_8UC4}, ShapeCase{17, 5, CV_16UC1},
                                             ShapeCase{9, 11, CV_32FC1},
                                             ShapeCase{3, 2, CV_64FC(5)}));

  TEST(ImageCopy, ReusesTheBufferForALikeImageAndReplacesItOtherwise)
  {
    cv::Mat mat;
    const auto first = patternBytes(byteCount(8, 4, CV_8UC3), 1);
    ASSERT_EQ(USM::ImageCopy::Copied,
              USM::copyImage(inlineMessage(first, 8, 4, CV_8UC3), mat).outcome);
    const uchar* buffer = mat.data;
    // The second header shares the pixels and keeps the old buffer allocated. A new buffer
    // therefore cannot land at the same address, which is what makes the later pointer comparison
    // with it meaningful.
    cv::Mat shownEarlier = mat; // a holder of the old buffer, as the display has

    // Same size and type, so the bytes are overwritten in place. The earlier holder sees them too,
    // which is why it is compared with these bytes further down and not with the first ones.
    const auto like = patternBytes(byteCount(8, 4, CV_8UC3), 2);
    ASSERT_EQ(USM::ImageCopy::Copied,
              USM::copyImage(inlineMessage(like, 8, 4, CV_8UC3), mat).outcome);
    EXPECT_EQ(buffer, mat.data);
    EXPECT_TRUE(matHolds(mat, like));

    // 4x8 needs the same 96 bytes as 8x4, so it is the changed shape, not a changed byte count,
    // that calls for a new buffer.
    const auto otherSize = patternBytes(byteCount(4, 8, CV_8UC3), 3);
    ASSERT_EQ(USM::ImageCopy::Copied,
              USM::copyImage(inlineMessage(otherSize, 4, 8, CV_8UC3), mat).outcome);
    EXPECT_NE(buffer, mat.data);
    EXPECT_TRUE(matHolds(mat, otherSize));
    EXPECT_TRUE(matHolds(shownEarlier, like)) << "the old buffer's holder is not disturbed";

    const uchar* secondBuffer = mat.data;
    // The size stays 4x8 and only the depth changes, which doubles the bytes from 96 to 192.
    const auto otherType = patternBytes(byteCount(4, 8, CV_16UC3), 4);
    ASSERT_EQ(USM::ImageCopy::Copied,
              USM::copyImage(inlineMessage(otherType, 4, 8, CV_16UC3), mat).outcome);
    EXPECT_NE(secondBuffer, mat.data);
    EXPECT_EQ(CV_16UC3, mat.type());
  }

  TEST(ImageCopy, IgnoresTypeBitsAboveTheLowTwelve)
  {
    const auto bytes = patternBytes(byteCount(5, 3, CV_8UC3));
    cv::Mat mat;
    // The mask sets bits 12 to 26 and leaves the low twelve as they are. cv::Mat keeps flags of
    // its own, such as continuity, in the upper bits, so a sender's flags must not pass for part
    // of the type.
    ASSERT_EQ(USM::ImageCopy::Copied,
              USM::copyImage(inlineMessage(bytes, 5, 3, CV_8UC3 | 0x7FFF000), mat).outcome);
    EXPECT_EQ(CV_8UC3, mat.type());
    EXPECT_TRUE(matHolds(mat, bytes));
  }

  TEST(ImageCopy, ACopyIntoASubMatrixViewDoesNotSpillIntoItsParent)
  {
    cv::Mat parent(4, 8, CV_8UC1, cv::Scalar(7));
    // The view already has the image's size and type, but its rows lie 8 bytes apart while the
    // image's are 4 bytes long. One flat copy of 8 bytes to its start would fill the parent's
    // first row, columns 4 to 7 included.
    cv::Mat view = parent(cv::Rect(0, 0, 4, 2));
    const auto bytes = patternBytes(8);
    ASSERT_EQ(USM::ImageCopy::Copied,
              USM::copyImage(inlineMessage(bytes, 4, 2, CV_8UC1), view).outcome);
    EXPECT_TRUE(matHolds(view, bytes));
    // The whole parent is compared, the corner under the view included, so the copy must have
    // given the view a buffer of its own.
    EXPECT_EQ(0, cv::countNonZero(parent != 7));
  }

  // Shared by the inline and the shared-memory tables, which read shift differently: the inline
  // test adds it to the byte count the header asks for, the shared test to the 16 bytes of its
  // object. In both, zero marks the huge header and selects a small fixed count.
  struct MalformedCase
  {
    const char* what;
    int width;
    int height;
    int type;
    long long shift; // pixel bytes relative to width x height x element size
  };

  std::ostream& operator<<(std::ostream& out, const MalformedCase& c)
  {
    return out << c.what;
  }

  // For 4x4 CV_8UC3 the right count is 48, so the first two cases send 47 and 49 bytes. The huge
  // header asks for 65535 * 65535 * 32 bytes, about 137 GB, which does not fit in 32 bits and must
  // be refused before anything is allocated.
  const MalformedCase malformedCases[] = {
    {"one byte short", 4, 4, CV_8UC3, -1},
    {"one byte too many", 4, 4, CV_8UC3, +1},
    {"bytes for a zero-width image", 0, 4, CV_8UC1, +12},
    {"a huge header over a small sequence", 65535, 65535, CV_64FC4, 0},
  };

  class MalformedInlineImage : public ::testing::TestWithParam<MalformedCase>
  {
  };

  TEST_P(MalformedInlineImage, IsRejectedAndLeavesTheMatrixAsItWas)
  {
    const MalformedCase c = GetParam();
    // For the huge header 64 bytes are sent instead of the computed count, which the test could
    // not allocate.
    const long long count =
      c.shift == 0 ? 64 : static_cast<long long>(byteCount(c.width, c.height, c.type)) + c.shift;
    const auto bytes = patternBytes(static_cast<std::size_t>(count));
    cv::Mat mat(2, 2, CV_8UC1, cv::Scalar(42));
    const uchar* before = mat.data;
    USM::ImageCopyResult result =
      USM::copyImage(inlineMessage(bytes, c.width, c.height, c.type), mat);
    EXPECT_EQ(USM::ImageCopy::Rejected, result.outcome);
    EXPECT_FALSE(result.fault.empty());
    // The same pointer shows that the matrix was not even reallocated: the check has to come
    // before the buffer is touched.
    EXPECT_EQ(before, mat.data);
    EXPECT_EQ(cv::Size(2, 2), mat.size());
    EXPECT_EQ(0, cv::countNonZero(mat != 42));
  }

  INSTANTIATE_TEST_SUITE_P(Headers, MalformedInlineImage, ::testing::ValuesIn(malformedCases));

  TEST(ImageCopy, InlineImageWithoutPixelsIsRejectedAndChangesNothing)
  {
    cv::Mat mat(3, 3, CV_8UC1, cv::Scalar(5));
    USM::ImageCopyResult result = USM::copyImage(inlineMessage({}, 3, 3, CV_8UC1), mat);
    EXPECT_EQ(USM::ImageCopy::Rejected, result.outcome);
    EXPECT_NE(std::string::npos, result.fault.find("without pixel bytes"));
    EXPECT_EQ(0, cv::countNonZero(mat != 5));
  }

  TEST(DataObjectName, IsDataIdxAndTheSignedIndex)
  {
    EXPECT_EQ("data_idx0", USM::dataObjectName(0));
    EXPECT_EQ("data_idx3", USM::dataObjectName(3));
    EXPECT_EQ("data_idx-1", USM::dataObjectName(-1));
    EXPECT_EQ("data_idx2147483647", USM::dataObjectName(2147483647));
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be spelled as one int literal.
    EXPECT_EQ("data_idx-2147483648", USM::dataObjectName(-2147483647 - 1));
  }

  TEST(SharedImage, IsCopiedFromTheNamedObjectAndTheSegmentIsClosedAfterwards)
  {
    SenderSegment segment;
    const auto first = patternBytes(byteCount(16, 8, CV_8UC3), 1);
    const auto other = patternBytes(byteCount(16, 8, CV_8UC3), 9);
    // A decoy of the same size under index 0: a reader that ignored the index, or took -1 for 0,
    // would still succeed but deliver these bytes.
    segment.putObject(0, other);
    segment.putObject(-1, first);
    cv::Mat mat;
    // Compared before and after instead of with zero, since the sender's side lives in this same
    // process and may hold mappings of its own.
    const int mappingsBefore = mappingsOf(segment.name());
    USM::ImageCopyResult result = USM::copyImage(
      segment.message(-1, static_cast<long long>(first.size()), 16, 8, CV_8UC3 | 0x10000), mat);
    EXPECT_EQ(USM::ImageCopy::Copied, result.outcome) << result.fault;
    EXPECT_EQ(CV_8UC3, mat.type());
    EXPECT_TRUE(matHolds(mat, first));
    EXPECT_EQ(mappingsBefore, mappingsOf(segment.name())) << "the reader keeps no mapping";
  }

  TEST(SharedImage, ObjectLargerThanTheImageGivesItsFirstBytes)
  {
    SenderSegment segment;
    const auto bytes = patternBytes(1000);
    segment.putObject(2, bytes);
    cv::Mat mat;
    // The message's length is 100, exactly what 10x10 needs; the 900 bytes left over in the object
    // are no fault.
    ASSERT_EQ(USM::ImageCopy::Copied,
              USM::copyImage(segment.message(2, 10 * 10, 10, 10, CV_8UC1), mat).outcome);
    EXPECT_TRUE(matHolds(mat, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 100)));
  }

  TEST(SharedImage, LengthZeroCopiesNothingButNeedsTheObject)
  {
    SenderSegment segment;
    segment.putObject(1, patternBytes(16));
    cv::Mat mat(1, 1, CV_8UC1, cv::Scalar(3));
    // The header still asks for 16 bytes, yet length zero is not treated as a mismatch: it means
    // there is nothing to take, and the matrix keeps its old image.
    EXPECT_EQ(USM::ImageCopy::NothingToCopy,
              USM::copyImage(segment.message(1, 0, 4, 4, CV_8UC1), mat).outcome);
    EXPECT_EQ(3, mat.at<uchar>(0, 0));
    // Index 7 was never put, so the object is looked up even when no byte would be copied.
    EXPECT_THROW(USM::copyImage(segment.message(7, 0, 4, 4, CV_8UC1), mat), std::runtime_error);
  }

  // Added to the object's 16 bytes, the shifts give lengths of -984, 32 and 15; the huge header
  // comes with a length of 16 that is true of the object but far short of the image.
  const MalformedCase malformedSharedCases[] = {
    {"negative length", 4, 4, CV_8UC1, -1000},
    {"length beyond the object", 4, 4, CV_8UC1, +16},
    {"length short of the image", 4, 4, CV_8UC1, -1},
    {"a huge header over a small object", 65535, 65535, CV_8UC4, 0},
  };

  class MalformedSharedImage : public ::testing::TestWithParam<MalformedCase>
  {
  };

  TEST_P(MalformedSharedImage, IsRejectedAndLeavesTheMatrixAsItWas)
  {
    const MalformedCase c = GetParam();
    SenderSegment segment;
    segment.putObject(0, patternBytes(16)); // the object holds a 4x4 8-bit image
    const long long length = c.shift == 0 ? 16 : 16 + c.shift;
    cv::Mat mat(2, 2, CV_8UC1, cv::Scalar(42));
    USM::ImageCopyResult result =
      USM::copyImage(segment.message(0, length, c.width, c.height, c.type), mat);
    EXPECT_EQ(USM::ImageCopy::Rejected, result.outcome);
    EXPECT_FALSE(result.fault.empty());
    EXPECT_EQ(cv::Size(2, 2), mat.size());
    EXPECT_EQ(0, cv::countNonZero(mat != 42));
  }

  INSTANTIATE_TEST_SUITE_P(Headers, MalformedSharedImage,
                           ::testing::ValuesIn(malformedSharedCases));

  TEST(SharedImage, MissingSegmentRaisesTheInterprocessError)
  {
    USM::ImageMessage message{};
    message.isShared = true;
    message.segmentName = testObjectName("image_copy_test_no_such_segment");
    message.length = 4;
    message.width = 2;
    message.height = 2;
    message.matType = CV_8UC1;
    cv::Mat mat;
    EXPECT_THROW(USM::copyImage(message, mat), bip::interprocess_exception);
    // Opening the segment fails before the matrix is given a buffer.
    EXPECT_TRUE(mat.empty());
  }

  TEST(SharedImage, MissingObjectNamesTheReaderAndTheLineOfTheCheck)
  {
    SenderSegment segment;
    segment.putObject(0, patternBytes(4));
    cv::Mat mat;
    std::string text;
    // If nothing is thrown the text stays empty and the match below fails, so a missing exception
    // is noticed too.
    try
      {
        USM::copyImage(segment.message(5, 4, 2, 2, CV_8UC1), mat);
      }
    catch (const std::runtime_error& error)
      {
        text = error.what();
      }
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
      text, match,
      std::regex("Assertion failed cannot find shared memory in "
                 "USM::InPort<struct RTC::Timed_cvMat>::read, file (.*), line ([0-9]+)")))
      << text;
    // The path inside the source tree: the message names no folder of the
    // machine the program was built on.
    EXPECT_EQ("src/SharedMemory.cpp", match[1].str());
    std::ifstream file(std::string(PROJECT_SOURCE_DIR) + "/" + match[1].str());
    std::string line;
    for (int n = std::stoi(match[2].str()); n > 0 && std::getline(file, line); --n)
      ;
    EXPECT_NE(std::string::npos, line.find("object.first == nullptr")) << line;
    EXPECT_TRUE(mat.empty());
  }

  // A segment whose creator died before initialising it: the reader gives
  // up after a bounded wait instead of waiting for ever.
  TEST(SharedImage, UninitialisedSegmentFailsAfterABoundedWait)
  {
    const std::string name = testObjectName("image_copy_test_uninit");
    // Clears a leftover of an earlier run, since create_only throws when the name already exists.
    bip::shared_memory_object::remove(name.c_str());
    {
      // Leaving the block closes only this handle; the named object stays until it is removed, so
      // the reader finds it without a creator.
      bip::shared_memory_object raw(bip::create_only, name.c_str(), bip::read_write);
      raw.truncate(4096); // sized, but its state word still says "uninitialised"
    }
    USM::ImageMessage message{};
    message.isShared = true;
    message.segmentName = name;
    message.length = 4;
    message.width = 2;
    message.height = 2;
    message.matType = CV_8UC1;
    cv::Mat mat;
    const auto start = std::chrono::steady_clock::now();
    try
      {
        USM::copyImage(message, mat);
        // Records the failure without leaving the test, so the object is still removed at the end.
        ADD_FAILURE() << "an uninitialised segment was read";
      }
    catch (const bip::interprocess_exception& error)
      {
        EXPECT_EQ(bip::timeout_when_waiting_error, error.get_error_code());
      }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    bip::shared_memory_object::remove(name.c_str());
  }

  // The product's read: whatever is wrong with a sender's image is a
  // failure of the result with its kind and a text that names the image's
  // source; nothing is thrown and the matrix keeps the image before.
  TEST(TryRead, ReportsEveryFaultOfAnImageInTheResultWithItsKindAndSource)
  {
    SenderSegment segment;
    segment.putObject(0, patternBytes(16));
    const std::string inSegment =
      "object 'data_idx0' of shared-memory segment '" + segment.name() + "': ";
    USM::ImageMessage noSegment = segment.message(0, 16, 4, 4, CV_8UC1);
    noSegment.segmentName = testObjectName("image_copy_test_absent");
    // Named rather than passed as a temporary, because the message in the table keeps a pointer to
    // these bytes until the loop reads it.
    const std::vector<unsigned char> fourPixels = patternBytes(4);
    // Each case breaks one thing. In the shared length case the header and the length agree on 32
    // bytes, so only the comparison with the 16-byte object can refuse it.
    const struct
    {
      const char* what;
      USM::ImageMessage message;
      USM::ImageFault kind;
      std::string textStart;
      // Left empty where the wording is not pinned down: an empty string is found in any text, so
      // that check then passes.
      std::string textPart;
    } cases[] = {
      {"inline without pixels", inlineMessage({}, 3, 3, CV_8UC1), USM::ImageFault::Malformed,
       "inline image: ", "without pixel bytes"},
      {"inline short of its header", inlineMessage(fourPixels, 3, 3, CV_8UC1),
       USM::ImageFault::Malformed, "inline image: ", ""},
      {"shared length beyond the object", segment.message(0, 32, 8, 4, CV_8UC1),
       USM::ImageFault::Malformed, inSegment, ""},
      {"segment missing", noSegment, USM::ImageFault::SegmentUnreadable,
       "object 'data_idx0' of shared-memory segment '" + noSegment.segmentName + "': ", ""},
      {"object missing", segment.message(5, 16, 4, 4, CV_8UC1), USM::ImageFault::ObjectMissing,
       "object 'data_idx5' of shared-memory segment '" + segment.name() + "': ",
       "Assertion failed cannot find shared memory in USM::InPort<struct "
       "RTC::Timed_cvMat>::read, file src/SharedMemory.cpp, line "},
    };
    // One reader serves the cases in turn, so a fault must not keep it from reporting the next one
    // correctly.
    USM::ImageReader reader;
    for (const auto& c : cases)
      {
        SCOPED_TRACE(c.what);
        cv::Mat mat(2, 2, CV_8UC1, cv::Scalar(42));
        const USM::ImageRead read = reader.tryRead(c.message, mat);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(c.kind, read.errorKind());
        // Position zero means the text begins with the image's source, not merely that it mentions
        // it.
        EXPECT_EQ(0u, read.error().find(c.textStart)) << read.error();
        EXPECT_NE(std::string::npos, read.error().find(c.textPart)) << read.error();
        EXPECT_EQ(cv::Size(2, 2), mat.size());
        EXPECT_EQ(0, cv::countNonZero(mat != 42));
      }
  }

  TEST(TryRead, SaysWhetherItCopied)
  {
    SenderSegment segment;
    const auto bytes = patternBytes(16);
    segment.putObject(0, bytes);
    USM::ImageReader reader;
    cv::Mat mat(1, 1, CV_8UC1, cv::Scalar(3));
    // Length zero counts as success, so a caller has to look at the value, not only at ok(), to
    // know whether the matrix holds a new image.
    const USM::ImageRead empty = reader.tryRead(segment.message(0, 0, 4, 4, CV_8UC1), mat);
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(USM::ImageTaken::NothingToCopy, empty.value());
    EXPECT_EQ(3, mat.at<uchar>(0, 0));
    const USM::ImageRead copied = reader.tryRead(segment.message(0, 16, 4, 4, CV_8UC1), mat);
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_EQ(USM::ImageTaken::Copied, copied.value());
    EXPECT_TRUE(matHolds(mat, bytes));
  }
} // namespace
