// The image InPort: the middleware's InPort plus read(cv::Mat&), which
// copies the pixels of the received image into a matrix, from the message
// itself or from a named shared-memory object the sender wrote.
//
// USM is the namespace of the image port (this header, ImageSegment.h,
// RepeatedFaults.h; USM::detail holds its internals). Components written for
// this system name the port USM::InPort, so the name stays; the other
// libraries of the product have namespaces of their own (stepwise for the
// stepwise utility, frameview for the display component's internals).
//
// Include the data type's header (Timed_cvMat.hh) before this one: the
// middleware's port templates find the type's operator<<= only where it was
// declared before them.
#ifndef IMAGE_PORT_INPORT_H
#define IMAGE_PORT_INPORT_H

#include "image_port/ImageReader.h"
#include "image_port/RepeatedFaults.h"

#include <tools/Result.h>

#include <rtm/InPort.h>

#include <coil/stringutil.h>

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace USM
{

  // Lends the pixel sequence of a bound image value a matrix to be decoded
  // into: the middleware decodes an octet sequence into the buffer the
  // sequence already has when it is large enough, so an inline image of
  // the shape lent arrives straight in the matrix, and reading it copies
  // its pixels once. After a read the sequence borrows the matrix the
  // pixels landed in, which the lender keeps; a matrix another header
  // still refers to (a picture being shown) is never lent again. One
  // lender serves one sequence and one thread.
  class PixelLender
  {
  public:
    explicit PixelLender(_CORBA_Unbounded_Sequence_Octet& pixels);
    // The sequence is given a buffer of its own with the pixels it
    // borrowed, so that the value outlives the lender intact.
    ~PixelLender();
    PixelLender(const PixelLender&) = delete;
    PixelLender& operator=(const PixelLender&) = delete;

    // Before a read: lends the sequence a matrix of rows x cols of type
    // (none when the shape is empty), keeping what the sequence held.
    void lend(int rows, int cols, int type);

    // The matrix the sequence's pixels are in; empty when they are in a
    // buffer of the sequence's own.
    const cv::Mat& borrowed() const { return m_borrowed; }

    // After a read that decoded a datum into the value.
    void settle();

    // After a read that left the value as it was: the sequence holds its
    // former pixels again.
    void giveBack();

  private:
    // Frees the buffer the sequence owned before lend(), when it is no
    // longer to be given back.
    void dropFormer();

    _CORBA_Unbounded_Sequence_Octet& m_pixels;
    cv::Mat m_lent;     // the matrix the sequence may decode into
    cv::Mat m_borrowed; // the matrix the sequence's pixels are in, if any
    // What the sequence held when lend() replaced it; the buffer is ours
    // until giveBack() or settle() when the sequence owned it.
    CORBA::Octet* m_formerBuffer = nullptr;
    CORBA::ULong m_formerLength = 0;
    CORBA::ULong m_formerMaximum = 0;
    bool m_formerOwned = false;
  };

  template <class DataType>
  class InPort : public RTC::InPort<DataType>
  {
  public:
    // The buffer arguments fixed here are the ones the base ignores.
    InPort(const char* name, DataType& value)
      : RTC::InPort<DataType>(name, value, 64, false, false, 0, 0), m_valueRef(value),
        m_lender(value.data.data)
    {
    }

    ~InPort() override {}

    bool read() override
    {
      lendForNextImage();
      return readLent();
    }

    // False when no datum could be taken (mat untouched). Otherwise the
    // datum is in the bound value and its pixels in mat; a message whose
    // byte count does not fit its own header or source is logged (a
    // repeated one once a minute) and leaves mat as it was, and a segment
    // fault leaves as the exception ImageReader::read throws. An inline
    // image of the previous inline image's shape is decoded straight into
    // a matrix of the port's, which mat and the bound value then share;
    // the matrix mat had is not written. The read of components written
    // against the plain interface; readImage reports every fault in its
    // result instead.
    bool read(cv::Mat& mat)
    {
      RTC::Logger& rtclog = this->rtclog;
      lendForNextImage();
      if (!readLent())
        return false;
      const ImageMessage message = imageMessageOf(m_valueRef);
      ImageCopyResult result = m_reader.read(message, mat, m_lender.borrowed());
      if (result.outcome == ImageCopy::Rejected)
        {
          const std::string fault = imageSourceOf(message) + ": " + result.fault;
          const RepeatedFaults::Verdict verdict = m_faults.occurred(fault);
          if (verdict.log)
            RTC_ERROR_STR(this->name()
                          << ": image ignored: " << RepeatedFaults::describe(fault, verdict));
        }
      return true;
    }

    // The product's read: takes a datum by policy and copies its pixels
    // into mat. A fault of the sender's image is a failure of the result
    // (mat as ImageReader::read leaves it), never an exception and never
    // logged here; the caller reports it.
    ImageRead readImage(cv::Mat& mat, TakePolicy policy = TakePolicy::Next)
    {
      if (!read())
        return ImageRead::success(ImageTaken::Nothing);
      if (policy == TakePolicy::Newest)
        dropOlderData();
      return m_reader.tryRead(imageMessageOf(m_valueRef), mat, m_lender.borrowed());
    }

    // Data dropped unread by reads of the newest datum since construction.
    unsigned long droppedData() const { return m_dropped; }

    // Whether the connection the middleware reads from (the port's first)
    // is a pull connection. There read() itself asks the sender, while
    // isNew() may look at the port's buffer only.
    bool readsByPulling()
    {
      const RTC::ConnectorInfoList held = this->getConnectorProfiles();
      if (held.empty())
        return false;
      std::string type = held.front().properties.getProperty("dataflow_type");
      coil::normalize(type);
      return type == "pull";
    }

    // Lets go of shared-memory segments no image came from for a second.
    void releaseIdleSegments() { m_reader.releaseIdleSegments(); }

    // Lets go of every shared-memory segment, e.g. when no more images are
    // read for a while.
    void releaseSegments() { m_reader.releaseSegments(); }

  private:
    // A read of the newest datum drains at most this many older ones; a
    // longer backlog (a buffer made that long) is drained over the next
    // reads, so that one read stays short whatever the sender does.
    static const unsigned long newestDrainLimit = 1024;

    // Takes the unread data after the one in the bound value, keeping the
    // last of them there. Each is decoded (the middleware has no other way
    // to pass over a datum) but its pixels are not copied. Nothing is
    // drained on a pull connection: there each isNew() fetches a datum from
    // the sender, and a sender writing all the time would keep the read
    // fetching; its read already took what the sender hands out now.
    void dropOlderData()
    {
      if (readsByPulling())
        return;
      for (unsigned long drained = 0; drained < newestDrainLimit && this->isNew(); ++drained)
        {
          if (!read())
            return;
          ++m_dropped;
        }
    }

    // Images mostly keep their shape: the next one is expected to have
    // the last inline image's, when its pixels filled that shape (a
    // header alone may claim any size). A shared image needs no pixel
    // buffer.
    void lendForNextImage()
    {
      // Before the first datum the bound value holds whatever its owner
      // left in it, which need not even be initialised.
      if (!m_tookDatum)
        {
          m_lender.lend(0, 0, 0);
          return;
        }
      const auto& last = m_valueRef.data;
      const int type = last.mat_type & 0xFFF;
      const bool filled =
        static_cast<std::uint64_t>(last.width) * last.height * CV_ELEM_SIZE(type) ==
        last.data.length();
      if (last.is_shared || !filled)
        m_lender.lend(0, 0, 0);
      else
        m_lender.lend(last.height, last.width, type);
    }

    // The middleware's read into the value whose sequence was lent a
    // matrix. A read that took no datum leaves the value as it was; one
    // whose datum did not decode resets it.
    bool readLent()
    {
      // The header as it was; of a value that never took a datum there is
      // none to compare with, and its pixels are handed back.
      const bool known = m_tookDatum;
      const auto before = known ? m_valueRef.tm : decltype(m_valueRef.tm)();
      const auto width = known ? m_valueRef.data.width : 0;
      const auto height = known ? m_valueRef.data.height : 0;
      if (RTC::InPort<DataType>::read())
        {
          m_lender.settle();
          m_tookDatum = true;
          return true;
        }
      const bool unchanged =
        !known || (m_valueRef.tm.sec == before.sec && m_valueRef.tm.nsec == before.nsec &&
                   m_valueRef.data.width == width && m_valueRef.data.height == height);
      if (unchanged)
        m_lender.giveBack();
      else
        m_lender.settle();
      return false;
    }

    DataType& m_valueRef;
    PixelLender m_lender;
    ImageReader m_reader;
    // Used by read(cv::Mat&) alone, which has no result to report a
    // rejected message in.
    RepeatedFaults m_faults;
    unsigned long m_dropped = 0;
    bool m_tookDatum = false;
  };
} // namespace USM

#endif // IMAGE_PORT_INPORT_H
