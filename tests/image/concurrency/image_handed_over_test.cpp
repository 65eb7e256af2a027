// Images read by the image InPort and handed to another thread, as the
// viewer hands them to its display thread: the next reads never write into
// a picture that thread still holds.
// Before the headers that instantiate ports of the image type.
#include "Timed_cvMat.hh"

#include "image_port/InPort.h"

#include "middleware/port_test_fixture.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

using namespace port_test;

namespace
{
  RTC::Timed_cvMat uniformImage(int rows, int cols, unsigned char value)
  {
    RTC::Timed_cvMat image = RTC::Timed_cvMat();
    image.data.mat_type = CV_8UC3;
    image.data.width = static_cast<CORBA::UShort>(cols);
    image.data.height = static_cast<CORBA::UShort>(rows);
    image.data.is_shared = false;
    image.data.name = "";
    const CORBA::ULong bytes = static_cast<CORBA::ULong>(rows * cols * 3);
    image.data.data.length(bytes);
    std::memset(image.data.data.get_buffer(), value, bytes);
    return image;
  }

  bool uniform(const cv::Mat& picture)
  {
    double low = 0;
    double high = 0;
    cv::minMaxLoc(picture.reshape(1), &low, &high);
    return low == high;
  }

  // Pictures passed from the reading thread to a holding one, a few at
  // most; the holder checks each before and after holding it a while.
  class Holder
  {
  public:
    // overwritten counts the pictures found changed; final once the
    // holder is gone.
    explicit Holder(int& overwritten) : m_overwritten(overwritten), m_thread([this] { hold(); }) {}

    ~Holder()
    {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
      }
      m_changed.notify_all();
      m_thread.join();
    }

    void handOver(const cv::Mat& picture)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return m_pictures.size() < 4; });
      m_pictures.push_back(picture);
      m_changed.notify_all();
    }

  private:
    void hold()
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      for (;;)
        {
          m_changed.wait(lock, [this] { return m_done || !m_pictures.empty(); });
          if (m_pictures.empty())
            return;
          const cv::Mat picture = m_pictures.front();
          lock.unlock();
          const bool intact = uniform(picture) && (std::this_thread::yield(), uniform(picture));
          lock.lock();
          m_pictures.pop_front();
          if (!intact)
            ++m_overwritten;
          m_changed.notify_all();
        }
    }

    std::mutex m_mutex; // guards everything below but the thread
    std::condition_variable m_changed;
    std::deque<cv::Mat> m_pictures;
    int& m_overwritten;
    bool m_done = false;
    std::thread m_thread;
  };

  TEST(ImagesHandedToAnotherThread, AreNeverOverwrittenWhileThatThreadHoldsThem)
  {
    testPOA();
    RTC::Timed_cvMat inValue = RTC::Timed_cvMat();
    RTC::Timed_cvMat outValue = RTC::Timed_cvMat();
    USM::InPort<RTC::Timed_cvMat> in("image", inValue);
    RTC::OutPort<RTC::Timed_cvMat> out("out", outValue);
    RTC::ConnectorProfile profile =
      makeProfile({out.getPortRef(), in.getPortRef()}, defaultConnectorEntries());
    RTC::PortService_var stub = RTC::PortService::_duplicate(out.getPortRef());
    ASSERT_EQ(RTC::RTC_OK, stub->connect(profile));

    cv::Mat mat;
    int overwritten = 0;
    {
      Holder holder(overwritten);
      for (int i = 0; i < 300; ++i)
        {
          RTC::Timed_cvMat sent = uniformImage(120, 160, static_cast<unsigned char>(i));
          ASSERT_TRUE(out.write(sent));
          ASSERT_TRUE(in.read(mat));
          holder.handOver(mat);
        }
    }
    EXPECT_EQ(0, overwritten);
    EXPECT_EQ(static_cast<unsigned char>(299), mat.at<cv::Vec3b>(0, 0)[0]);
  }
} // namespace
