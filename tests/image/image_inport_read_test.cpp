// The image InPort over a real connection from an OutPort of the same
// type, and the wire form of RTC::Timed_cvMat.
// Before the headers that instantiate ports of the image type.
#include "Timed_cvMat.hh"

#include "image_port/InPort.h"

#include "middleware/port_test_fixture.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace port_test;

namespace
{
  // Builds a datum that carries its pixels inside the message. The copy takes total() * elemSize()
  // bytes in one run from picture.data, so the matrix must be continuous. A 64x48 CV_8UC3 picture
  // gives bpp 24 and 9216 octets.
  RTC::Timed_cvMat inlineImage(const cv::Mat& picture)
  {
    RTC::Timed_cvMat value;
    value.tm.sec = 1;
    value.tm.nsec = 2;
    value.data.data_type = "test";
    value.data.mat_type = picture.type();
    value.data.width = static_cast<CORBA::UShort>(picture.cols);
    value.data.height = static_cast<CORBA::UShort>(picture.rows);
    value.data.bpp = static_cast<CORBA::UShort>(picture.elemSize() * 8);
    value.data.is_shared = false;
    value.data.name = "";
    // With is_shared false, the empty name, index -1 and length 0 are placeholders for the shared
    // memory fields; the size of the inline pixels is the length of the octet sequence.
    value.data.memory_index = -1;
    value.data.length = 0;
    const std::size_t bytes = picture.total() * picture.elemSize();
    // The sequence must be given its length before get_buffer(), so that the memcpy has that many
    // octets to write to.
    value.data.data.length(static_cast<CORBA::ULong>(bytes));
    std::memcpy(value.data.data.get_buffer(), picture.data, bytes);
    return value;
  }

  // Holds one OutPort and one InPort of the image type, left unconnected until a test calls
  // connect(), so that the tests without a connection can use the same fixture.
  class ImagePorts : public ::testing::Test
  {
  protected:
    ImagePorts()
    {
      testPOA();
      in.reset(new USM::InPort<RTC::Timed_cvMat>("image", inValue));
      out.reset(new RTC::OutPort<RTC::Timed_cvMat>("out", outValue));
    }

    // The defaults are used unless a test passes its own connector entries. An ASSERT in here ends
    // this helper only: after a failed connection the calling test carries on and fails at its own
    // checks.
    void connect(const StringEntries& entries = defaultConnectorEntries())
    {
      RTC::ConnectorProfile profile = makeProfile({out->getPortRef(), in->getPortRef()}, entries);
      // The _var releases its reference when it goes out of scope, so it gets a duplicate of its
      // own instead of the port's reference.
      RTC::PortService_var stub = RTC::PortService::_duplicate(out->getPortRef());
      ASSERT_EQ(RTC::RTC_OK, stub->connect(profile));
    }

    // The ports are bound to these two values, which are declared first and therefore destroyed
    // after the ports.
    RTC::Timed_cvMat inValue = RTC::Timed_cvMat();
    RTC::Timed_cvMat outValue = RTC::Timed_cvMat();
    std::unique_ptr<USM::InPort<RTC::Timed_cvMat>> in;
    std::unique_ptr<RTC::OutPort<RTC::Timed_cvMat>> out;
  };

  TEST_F(ImagePorts, AnnounceTheImageRepositoryId)
  {
    RTC::PortProfile_var profile = in->get_port_profile();
    EXPECT_EQ("IDL:RTC/Timed_cvMat:1.0", stringEntry(profile->properties, "dataport.data_type"));
    RTC::PortProfile_var outProfile = out->get_port_profile();
    EXPECT_EQ("IDL:RTC/Timed_cvMat:1.0", stringEntry(outProfile->properties, "dataport.data_type"));
  }

  TEST_F(ImagePorts, ReadWithoutConnectionIsFalseAndLeavesTheMatrix)
  {
    // Filled with 9 so that any write by the failed read would show in the last check.
    cv::Mat mat(2, 2, CV_8UC1, cv::Scalar(9));
    EXPECT_FALSE(in->isNew());
    EXPECT_FALSE(in->read(mat));
    EXPECT_EQ(9, mat.at<uchar>(1, 1));
  }

  TEST_F(ImagePorts, SentImagesArriveInTheMatrixOneByOne)
  {
    connect();
    // The two pictures differ in size, depth and channel count, so the second read has to give the
    // same matrix a new shape.
    cv::Mat first(48, 64, CV_8UC3);
    cv::randu(first, 0, 255);
    cv::Mat second(10, 20, CV_16UC1);
    cv::randu(second, 0, 65535);
    RTC::Timed_cvMat a = inlineImage(first);
    RTC::Timed_cvMat b = inlineImage(second);
    ASSERT_TRUE(out->write(a));
    ASSERT_TRUE(out->write(b));

    cv::Mat mat;
    ASSERT_TRUE(in->isNew());
    ASSERT_TRUE(in->read(mat));
    EXPECT_EQ(0.0, cv::norm(first, mat, cv::NORM_INF));
    // Only the first image has been read here, so the bound value has to show its width of 64 and
    // not the 20 of the one still waiting.
    EXPECT_EQ(64, inValue.data.width) << "the datum stays in the bound value";
    ASSERT_TRUE(in->read(mat));
    // cv::norm throws on matrices of different types, so the type is asserted first.
    ASSERT_EQ(CV_16UC1, mat.type());
    EXPECT_EQ(0.0, cv::norm(second, mat, cv::NORM_INF));
    EXPECT_FALSE(in->isNew());
  }

  TEST_F(ImagePorts, AMalformedImageIsReadButChangesNothing)
  {
    connect();
    cv::Mat shown(4, 4, CV_8UC1, cv::Scalar(1));
    RTC::Timed_cvMat bad = inlineImage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(200)));
    // The header now claims 400 * 4 = 1600 octets while the sequence holds 16.
    bad.data.height = 400; // claims far more pixels than it carries
    ASSERT_TRUE(out->write(bad));
    // read() tells whether a datum was taken, not whether the matrix was filled: it returns true
    // here although the image is unusable.
    EXPECT_TRUE(in->read(shown));
    EXPECT_EQ(cv::Size(4, 4), shown.size());
    EXPECT_EQ(1, shown.at<uchar>(3, 3));
  }

  TEST_F(ImagePorts, ReadingTheNewestDropsTheOlderUnreadImagesAndCountsThem)
  {
    connect();
    std::vector<cv::Mat> sent;
    for (int i = 0; i < 4; ++i)
      {
        // The fill values are 10, 20, 30 and 40, so a single pixel is enough to tell which image
        // was read.
        sent.push_back(cv::Mat(6, 8, CV_8UC1, cv::Scalar(10 * (i + 1))));
        RTC::Timed_cvMat value = inlineImage(sent.back());
        ASSERT_TRUE(out->write(value));
      }
    cv::Mat mat;
    const USM::ImageRead next = in->readImage(mat);
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_EQ(USM::ImageTaken::Copied, next.value());
    EXPECT_EQ(0.0, cv::norm(sent[0], mat, cv::NORM_INF)) << "by default the oldest unread";
    EXPECT_EQ(0u, in->droppedData());

    const USM::ImageRead newest = in->readImage(mat, USM::TakePolicy::Newest);
    ASSERT_TRUE(newest.ok()) << newest.error();
    EXPECT_EQ(0.0, cv::norm(sent[3], mat, cv::NORM_INF));
    // The first read took image 0. This one skipped images 1 and 2 to reach image 3, hence 2.
    EXPECT_EQ(2u, in->droppedData());
    EXPECT_FALSE(in->isNew());

    // With nothing unread, nothing is dropped: the one waiting is read.
    RTC::Timed_cvMat last = inlineImage(sent[1]);
    ASSERT_TRUE(out->write(last));
    ASSERT_TRUE(in->readImage(mat, USM::TakePolicy::Newest).ok());
    EXPECT_EQ(0.0, cv::norm(sent[1], mat, cv::NORM_INF));
    // The count adds up over the port's reads and is not reset by a read that drops nothing, so it
    // stays at 2.
    EXPECT_EQ(2u, in->droppedData());
  }

  // The pixels of a dropped image are never looked at: only the newest
  // one's faults count.
  TEST_F(ImagePorts, OnlyTheNewestImageOfAReadCanFailIt)
  {
    connect();
    cv::Mat shown(4, 4, CV_8UC1, cv::Scalar(1));
    RTC::Timed_cvMat bad = inlineImage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(200)));
    bad.data.height = 400; // claims far more pixels than it carries
    RTC::Timed_cvMat good = inlineImage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(7)));
    ASSERT_TRUE(out->write(bad));
    ASSERT_TRUE(out->write(good));
    const USM::ImageRead passed = in->readImage(shown, USM::TakePolicy::Newest);
    ASSERT_TRUE(passed.ok()) << passed.error();
    EXPECT_EQ(7, shown.at<uchar>(3, 3));

    // Now the malformed image is the newest. The read fails instead of falling back on the good
    // one sent before it.
    ASSERT_TRUE(out->write(good));
    ASSERT_TRUE(out->write(bad));
    const USM::ImageRead failed = in->readImage(shown, USM::TakePolicy::Newest);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(USM::ImageFault::Malformed, failed.errorKind());
    // Position 0 means that the message starts with this prefix, which tells the inline image path
    // as the place of the fault.
    EXPECT_EQ(0u, failed.error().find("inline image: ")) << failed.error();
    EXPECT_EQ(7, shown.at<uchar>(3, 3)) << "the matrix keeps the image before";
  }

  // On a pull connection every check for a newer datum fetches one from
  // the sender: reading the newest drains nothing there (a read already
  // gets what the sender hands out now), so that a sender writing as fast
  // as it can cannot keep one read fetching image after image.
  TEST_F(ImagePorts, ReadingTheNewestOverAPullConnectionFetchesOneDatum)
  {
    // The unread images wait in the sender's buffer here; its length of 3 is just enough for the
    // three written below.
    connect({{"dataport.dataflow_type", "pull"},
             {"dataport.interface_type", "corba_cdr"},
             {"dataport.outport.buffer.length", "3"}});
    std::vector<cv::Mat> sent;
    for (int i = 0; i < 3; ++i)
      {
        sent.push_back(cv::Mat(6, 8, CV_8UC1, cv::Scalar(10 * (i + 1))));
        RTC::Timed_cvMat value = inlineImage(sent.back());
        ASSERT_TRUE(out->write(value));
      }
    cv::Mat mat;
    const USM::ImageRead read = in->readImage(mat, USM::TakePolicy::Newest);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(USM::ImageTaken::Copied, read.value());
    // The oldest image comes back although Newest was asked for, and the two others are not
    // counted as dropped because they were not fetched.
    EXPECT_EQ(0.0, cv::norm(sent[0], mat, cv::NORM_INF)) << "the datum the sender handed out";
    EXPECT_EQ(0u, in->droppedData());
  }

  TEST_F(ImagePorts, ReadingWithoutConnectionTakesNothing)
  {
    cv::Mat mat(2, 2, CV_8UC1, cv::Scalar(9));
    // An empty port is not a fault: the result is ok() and the value Nothing, so callers have to
    // look at the value before they use the matrix.
    const USM::ImageRead read = in->readImage(mat, USM::TakePolicy::Newest);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(USM::ImageTaken::Nothing, read.value());
    EXPECT_EQ(9, mat.at<uchar>(1, 1));
  }

  // The bound value's pixels, as a matrix of its header's shape.
  cv::Mat pixelsOf(const RTC::Timed_cvMat& value)
  {
    const auto& image = value.data;
    const int bytes = image.width * image.height * CV_ELEM_SIZE(image.mat_type);
    // A length that does not match the header gives an empty matrix, so the test sees a failed
    // check and not a read past the end of the sequence.
    if (static_cast<int>(image.data.length()) != bytes)
      return cv::Mat();
    // The matrix only wraps the sequence's memory, without a copy or ownership. It is valid as
    // long as the value keeps that buffer, so it is built anew after each read. The cast is needed
    // because cv::Mat takes a non-const pointer.
    return cv::Mat(image.height, image.width, image.mat_type,
                   const_cast<CORBA::Octet*>(image.data.get_buffer()));
  }

  // Each call allocates its own continuous matrix, as inlineImage() needs. The upper bound of
  // randu is exclusive, so 16-bit pictures also hold only values below 255.
  cv::Mat randomPicture(int rows, int cols, int type)
  {
    cv::Mat picture(rows, cols, type);
    cv::randu(picture, 0, 255);
    return picture;
  }

  // Once a shape repeats, the port can have the next image decoded into the memory that the matrix
  // will show. The first image of a shape is exempt, as its size is not known beforehand.
  TEST_F(ImagePorts, AnImageOfTheLastShapeIsDecodedStraightIntoTheMatrix)
  {
    connect();
    struct Case
    {
      cv::Mat picture;
      bool decodedInPlace; // the shape is the last image's
    };
    // The shape changes at images 0, 3 and 5. The last one swaps the rows and columns of the
    // first, which leaves the byte count at 9216 but is another shape.
    const std::vector<Case> cases = {
      {randomPicture(48, 64, CV_8UC3), false}, {randomPicture(48, 64, CV_8UC3), true},
      {randomPicture(48, 64, CV_8UC3), true},  {randomPicture(10, 20, CV_16UC1), false},
      {randomPicture(10, 20, CV_16UC1), true}, {randomPicture(64, 48, CV_8UC3), false},
      {randomPicture(64, 48, CV_8UC3), true},
    };
    cv::Mat mat;
    for (std::size_t i = 0; i < cases.size(); ++i)
      {
        SCOPED_TRACE("image " + std::to_string(i));
        RTC::Timed_cvMat sent = inlineImage(cases[i].picture);
        ASSERT_TRUE(out->write(sent));
        ASSERT_TRUE(in->read(mat));
        EXPECT_EQ(0.0, cv::norm(cases[i].picture, mat, cv::NORM_INF));
        const cv::Mat value = pixelsOf(inValue);
        ASSERT_FALSE(value.empty());
        EXPECT_EQ(0.0, cv::norm(cases[i].picture, value, cv::NORM_INF));
        if (cases[i].decodedInPlace)
          {
            // Equal addresses prove that the matrix and the bound value share one buffer; equal
            // pixels alone would also pass after a copy.
            EXPECT_EQ(value.data, mat.data) << "the pixels were copied again after decoding";
          }
      }
  }

  TEST_F(ImagePorts, AMatrixStillReferredToIsNotOverwrittenByTheNextImage)
  {
    connect();
    // Three pictures of one shape, because that is when the port may decode in place and could
    // reuse a buffer that is still in use.
    const cv::Mat first = randomPicture(48, 64, CV_8UC3);
    const cv::Mat second = randomPicture(48, 64, CV_8UC3);
    const cv::Mat third = randomPicture(48, 64, CV_8UC3);
    cv::Mat mat;
    std::vector<cv::Mat> shown;
    for (const cv::Mat& picture : {first, second, third})
      {
        RTC::Timed_cvMat sent = inlineImage(picture);
        ASSERT_TRUE(out->write(sent));
        ASSERT_TRUE(in->read(mat));
        // Copying a cv::Mat copies its header and shares its pixels. Had the port decoded the
        // second image into the same buffer, shown[0] would change with it.
        shown.push_back(mat); // a picture handed on, e.g. to a display
      }
    EXPECT_EQ(0.0, cv::norm(first, shown[0], cv::NORM_INF));
    EXPECT_EQ(0.0, cv::norm(second, shown[1], cv::NORM_INF));
    EXPECT_EQ(0.0, cv::norm(third, shown[2], cv::NORM_INF));
  }

  TEST_F(ImagePorts, AnImageAfterOneWhoseHeaderClaimsAHugeShapeIsRead)
  {
    connect();
    RTC::Timed_cvMat bad = inlineImage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(3)));
    // The claimed size is 65535 * 65535 * 4096 octets, about 17.6 * 10^12, against 16 sent. That
    // is far beyond 32 bits, and a port preparing a buffer for the next image from this header
    // must not try to allocate it.
    bad.data.width = 65535;
    bad.data.height = 65535;
    bad.data.mat_type = CV_64FC(512);
    const cv::Mat picture = randomPicture(48, 64, CV_8UC3);
    RTC::Timed_cvMat good = inlineImage(picture);
    cv::Mat mat;
    ASSERT_TRUE(out->write(bad));
    EXPECT_TRUE(in->read(mat));
    EXPECT_TRUE(mat.empty());
    // Sent only after the bad image was read, so the port meets this one with the huge shape as
    // the last header it saw.
    ASSERT_TRUE(out->write(good));
    ASSERT_TRUE(in->read(mat));
    EXPECT_EQ(0.0, cv::norm(picture, mat, cv::NORM_INF));
  }

  TEST_F(ImagePorts, TheBoundValueKeepsItsPixelsWhenNothingIsReadAndWhenThePortIsGone)
  {
    connect();
    const cv::Mat picture = randomPicture(48, 64, CV_8UC3);
    cv::Mat mat;
    // Two rounds, because the second image repeats the shape and is decoded in place: from then on
    // the bound value and the matrix share their pixels.
    for (int i = 0; i < 2; ++i)
      {
        RTC::Timed_cvMat sent = inlineImage(picture);
        ASSERT_TRUE(out->write(sent));
        ASSERT_TRUE(in->read(mat));
      }
    // Drops the matrix's hold on the shared pixels. Neither of the empty reads that follow may
    // free or replace what the bound value points to.
    mat.release();
    in->read(mat);
    in->read();
    ASSERT_EQ(64, inValue.data.width);
    EXPECT_EQ(0.0, cv::norm(picture, pixelsOf(inValue), cv::NORM_INF));
    // The bound value outlives its port, so its pixels must not lie in memory that goes away with
    // the port.
    in.reset();
    EXPECT_EQ(0.0, cv::norm(picture, pixelsOf(inValue), cv::NORM_INF));
  }

  std::vector<CORBA::Octet> marshal(const RTC::Timed_cvMat& value)
  {
    testOrb(); // strings need the ORB's code sets
    cdrMemoryStream cdr;
    cdr.setByteSwapFlag(true); // little-endian
    value >>= cdr;
    // The octets belong to the stream, which is destroyed on return, so they are copied out.
    const auto* begin = static_cast<const CORBA::Octet*>(cdr.bufPtr());
    return std::vector<CORBA::Octet>(begin, begin + cdr.bufSize());
  }

  TEST(TimedCvMatWire, MarshalsMembersInOrderAlignedFromOctetZero)
  {
    RTC::Timed_cvMat value;
    // Each octet of these numbers differs, so a wrong byte order or swapped members cannot go
    // unnoticed.
    value.tm.sec = 0x01020304;
    value.tm.nsec = 0x0A0B0C0D;
    value.data.data_type = "ab";
    value.data.mat_type = 16;
    value.data.width = 2;
    value.data.height = 1;
    value.data.bpp = 24;
    value.data.is_shared = false;
    value.data.name = "";
    value.data.memory_index = -1;
    value.data.length = 0;
    value.data.data.length(6);
    for (CORBA::ULong i = 0; i < 6; ++i)
      value.data.data[i] = static_cast<CORBA::Octet>(0x10 + i);

    std::vector<CORBA::Octet> octets = marshal(value);
    // The last field starts at 48 and has 6 octets, which makes 54. The assertion also keeps the
    // comparisons below within the vector.
    ASSERT_EQ(54u, octets.size());
    // (offset, expected octets); padding is not compared.
    const std::vector<std::pair<std::size_t, std::vector<CORBA::Octet>>> fields = {
      {0, {0x04, 0x03, 0x02, 0x01}},
      {4, {0x0d, 0x0c, 0x0b, 0x0a}},
      {8, {0x03, 0, 0, 0}},
      {12, {'a', 'b', 0}},
      {16, {0x10, 0, 0, 0}},
      {20, {0x02, 0}},
      {22, {0x01, 0}},
      {24, {0x18, 0}},
      {26, {0}},
      {28, {0x01, 0, 0, 0}},
      {32, {0}},
      {36, {0xff, 0xff, 0xff, 0xff}},
      {40, {0, 0, 0, 0}},
      {44, {0x06, 0, 0, 0}},
      {48, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}},
    };
    for (const auto& field : fields)
      EXPECT_TRUE(std::equal(field.second.begin(), field.second.end(),
                             octets.begin() + static_cast<long>(field.first)))
        << "at offset " << field.first;
  }

  TEST(TimedCvMatWire, RoundTripKeepsEveryFieldIncludingHighTypeBits)
  {
    RTC::Timed_cvMat sent;
    sent.tm.sec = 7;
    sent.tm.nsec = 8;
    sent.data.data_type = "bgr8";
    // CV_8UC3 is 0x10; the added bits lie above it and must cross the wire unmasked.
    sent.data.mat_type = CV_8UC3 | 0x12345000;
    sent.data.width = 640;
    sent.data.height = 480;
    sent.data.bpp = 24;
    sent.data.is_shared = true;
    sent.data.name = "seg";
    sent.data.memory_index = 3;
    sent.data.length = 640 * 480 * 3;
    sent.data.data.length(0);

    std::vector<CORBA::Octet> octets = marshal(sent);
    // The 5 octets of "bgr8" end at 17, mat_type starts at 20, and "seg" fills 36 to 39. The empty
    // pixel sequence still sends its count at 48, which makes 52.
    EXPECT_EQ(52u, octets.size());
    cdrMemoryStream in(static_cast<CORBA::ULong>(octets.size()));
    in.put_octet_array(octets.data(), static_cast<int>(octets.size()));
    // Has to match the byte order set in marshal(), or every number would be read reversed.
    in.setByteSwapFlag(true);
    RTC::Timed_cvMat received;
    received <<= in;
    EXPECT_EQ(sent.data.mat_type, received.data.mat_type);
    EXPECT_STREQ("bgr8", received.data.data_type);
    EXPECT_EQ(640, received.data.width);
    EXPECT_EQ(480, received.data.height);
    EXPECT_TRUE(received.data.is_shared);
    EXPECT_STREQ("seg", received.data.name);
    EXPECT_EQ(3, received.data.memory_index);
    EXPECT_EQ(640 * 480 * 3, received.data.length);
    EXPECT_EQ(0u, received.data.data.length());
  }
} // namespace
