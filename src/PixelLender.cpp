/*
 * Lends a matrix's memory to an octet sequence so that whoever fills the sequence writes straight
 * into image pixels. Each lend() sets the sequence's previous buffer aside, then settle() keeps
 * the new contents or giveBack() restores the old ones. Two matrices take turns, one backing the
 * sequence's current value while the other waits for the next lend.
 */
#include "image_port/InPort.h"

#include <cstring>
#include <utility>

namespace USM
{
  namespace
  {
    // Whether only this header refers to mat's buffer, so that nothing else
    // reads the pixels while they are overwritten. The count is read
    // atomically: another thread may drop its header at any time.
    bool heldByNoOne(const cv::Mat& mat)
    {
      return mat.u != nullptr && CV_XADD(&mat.u->refcount, 0) == 1;
    }

    CORBA::ULong byteCount(const cv::Mat& mat)
    {
      return static_cast<CORBA::ULong>(mat.total() * mat.elemSize());
    }

    const CORBA::Octet* bufferOf(const _CORBA_Unbounded_Sequence_Octet& pixels)
    {
      return pixels.get_buffer();
    }
  } // namespace

  PixelLender::PixelLender(_CORBA_Unbounded_Sequence_Octet& pixels) : m_pixels(pixels) {}

  PixelLender::~PixelLender()
  {
    dropFormer();
    const CORBA::ULong length = m_pixels.length();
    // An unowned buffer belongs to a matrix that dies with this object, so the sequence gets its
    // own copy.
    if (m_pixels.release() || length == 0)
      return;
    CORBA::Octet* own = _CORBA_Unbounded_Sequence_Octet::allocbuf(length);
    std::memcpy(own, bufferOf(m_pixels), length);
    m_pixels.replace(length, length, own, true);
  }

  void PixelLender::lend(int rows, int cols, int type)
  {
    dropFormer();
    m_formerLength = m_pixels.length();
    m_formerMaximum = m_pixels.maximum();
    m_formerOwned = m_pixels.release();
    // Orphaned, an owned buffer survives the replace below.
    m_formerBuffer =
      m_formerOwned ? m_pixels.get_buffer(true) : const_cast<CORBA::Octet*>(bufferOf(m_pixels));
    const bool reusable = !m_lent.empty() && m_lent.rows == rows && m_lent.cols == cols &&
                          m_lent.type() == type && heldByNoOne(m_lent);
    if (rows <= 0 || cols <= 0)
      m_lent.release();
    else if (!reusable)
      m_lent = cv::Mat(rows, cols, type);
    // Length 0 with the full size as maximum offers room only: 480 x 640 at 3 bytes gives 921600.
    if (m_lent.empty())
      m_pixels.replace(0, 0, nullptr, false);
    else
      m_pixels.replace(byteCount(m_lent), 0, m_lent.data, false);
  }

  void PixelLender::settle()
  {
    dropFormer();
    cv::Mat former;
    std::swap(former, m_borrowed);
    // A different pointer means the sequence got another buffer, so m_lent stays available for the
    // next lend.
    if (!m_lent.empty() && bufferOf(m_pixels) == m_lent.data)
      {
        m_borrowed = m_lent;
        m_lent = former;
      }
  }

  void PixelLender::giveBack()
  {
    // Valid only between lend() and settle(), because dropFormer() clears the saved buffer.
    m_pixels.replace(m_formerMaximum, m_formerLength, m_formerBuffer, m_formerOwned);
    m_formerBuffer = nullptr;
    m_formerOwned = false;
  }

  void PixelLender::dropFormer()
  {
    if (m_formerOwned)
      _CORBA_Unbounded_Sequence_Octet::freebuf(m_formerBuffer);
    m_formerBuffer = nullptr;
    m_formerOwned = false;
  }
} // namespace USM
