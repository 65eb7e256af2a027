// bench_viewer: a host of one "bench_view" component, which reads its
// InPort "image" exactly as frame_view does (USM::InPort::readImage into a
// matrix kept across images) but shows nothing. For every image it records
// when the pixels were in the matrix and how long after the sender's time
// stamp.
//
//   bench_viewer --out FILE.csv [--read next|newest] [--stall-at S --stall-ms MS]
//                [manager options]
//
// --read is frame_view's parameter "read": each execution reads the next
// received image (the default) or the newest, dropping the older ones.
// With --stall-at, the execution S seconds after the first image sleeps MS
// milliseconds, once: the reader falls behind as under a load spike, while
// the middleware goes on receiving into the port's buffer.
//
// The samples ("received_us,latency_us,bytes", wall-clock microseconds) are
// written to FILE.csv when the component is finalised, which the manager's
// shut-down on SIGINT or SIGTERM does.
#include "Timed_cvMat.hh"

#include "image_port/InPort.h"
#include "stepwise/StepwiseExecutionContext.h"

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <opencv2/core/mat.hpp>

#include <chrono>
#include <cstdint>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
  std::string g_outFile;
  USM::TakePolicy g_policy = USM::TakePolicy::Next;
  double g_stallAt = -1;
  int g_stallMs = 0;

  // Room for ten minutes at 1000 images per second. The storage is touched
  // up front, so that recording adds nothing to the memory a run watches.
  const std::size_t reservedSamples = 600000;

  std::int64_t wallMicroseconds()
  {
    return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
  }

  struct Sample
  {
    std::int64_t received;
    std::int64_t latency;
    std::int64_t bytes;
  };

  const char* benchViewSpec[] = {"implementation_id",
                                 "bench_view",
                                 "type_name",
                                 "bench_view",
                                 "description",
                                 "frame_view's read path without the window",
                                 "version",
                                 "1.0.0",
                                 "vendor",
                                 "bench",
                                 "category",
                                 "Bench",
                                 "activity_type",
                                 "PERIODIC",
                                 "kind",
                                 "DataFlowComponent",
                                 "max_instance",
                                 "1",
                                 "language",
                                 "C++",
                                 "lang_type",
                                 "compile",
                                 ""};

  class BenchView : public RTC::DataFlowComponentBase
  {
  public:
    explicit BenchView(RTC::Manager* manager)
      : RTC::DataFlowComponentBase(manager), m_image(), m_imageIn("image", m_image)
    {
      StepwiseExecutionContextInit(manager);
      m_samples.resize(reservedSamples);
    }

  protected:
    RTC::ReturnCode_t onInitialize() override
    {
      addInPort("image", m_imageIn);
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onExecute(RTC::UniqueId) override
    {
      if (!m_imageIn.isNew())
        return RTC::RTC_OK;
      const USM::ImageRead read = m_imageIn.readImage(m_mat, g_policy);
      if (!read.ok() || read.value() != USM::ImageTaken::Copied)
        return RTC::RTC_OK;
      const std::int64_t now = wallMicroseconds();
      const std::int64_t sent =
        static_cast<std::int64_t>(m_image.tm.sec) * 1000000 + m_image.tm.nsec / 1000;
      const Sample sample{now, now - sent,
                          static_cast<std::int64_t>(m_mat.total() * m_mat.elemSize())};
      if (m_recorded < m_samples.size())
        m_samples[m_recorded] = sample;
      else
        m_samples.push_back(sample);
      ++m_recorded;
      stallOnceDue(now);
      return RTC::RTC_OK;
    }

    RTC::ReturnCode_t onFinalize() override
    {
      std::ofstream out(g_outFile);
      out << "received_us,latency_us,bytes\n";
      for (std::size_t i = 0; i < m_recorded; ++i)
        out << m_samples[i].received << ',' << m_samples[i].latency << ',' << m_samples[i].bytes
            << '\n';
      if (!out)
        std::cerr << "bench_viewer: cannot write " << g_outFile << std::endl;
      return RTC::RTC_OK;
    }

  private:
    void stallOnceDue(std::int64_t now)
    {
      if (m_stalled || g_stallAt < 0 || now - m_samples[0].received < g_stallAt * 1e6)
        return;
      m_stalled = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(g_stallMs));
    }

    bool m_stalled = false;
    RTC::Timed_cvMat m_image;
    USM::InPort<RTC::Timed_cvMat> m_imageIn;
    cv::Mat m_mat;
    std::vector<Sample> m_samples;
    std::size_t m_recorded = 0;
  };

  RTC::RTObject_impl* createBenchView(RTC::Manager* manager)
  {
    return new BenchView(manager);
  }
  void deleteBenchView(RTC::RTObject_impl* component)
  {
    delete component;
  }

  void moduleInit(RTC::Manager* manager)
  {
    coil::Properties profile(benchViewSpec);
    manager->registerFactory(profile, createBenchView, deleteBenchView);
    if (manager->createComponent("bench_view") == nullptr)
      {
        std::cerr << "bench_viewer: component create failed." << std::endl;
        std::abort();
      }
  }
} // namespace

int main(int argc, char** argv)
{
  std::vector<char*> managerArgs{argv[0]};
  for (int i = 1; i < argc; ++i)
    {
      const std::string option = argv[i];
      if (option == "--out" && i + 1 < argc)
        g_outFile = argv[++i];
      else if (option == "--read" && i + 1 < argc)
        {
          const std::string policy = argv[++i];
          if (policy != "next" && policy != "newest")
            {
              std::cerr << "bench_viewer: --read takes next or newest, not '" << policy << "'"
                        << std::endl;
              return 2;
            }
          g_policy = policy == "newest" ? USM::TakePolicy::Newest : USM::TakePolicy::Next;
        }
      else if (option == "--stall-at" && i + 1 < argc)
        g_stallAt = std::atof(argv[++i]);
      else if (option == "--stall-ms" && i + 1 < argc)
        g_stallMs = std::atoi(argv[++i]);
      else
        managerArgs.push_back(argv[i]);
    }
  if (g_outFile.empty())
    {
      std::cerr << "usage: bench_viewer --out FILE.csv [--read next|newest] [--stall-at S "
                   "--stall-ms MS] [manager options]"
                << std::endl;
      return 2;
    }
  managerArgs.push_back(nullptr);
  RTC::Manager* manager =
    RTC::Manager::init(static_cast<int>(managerArgs.size() - 1), managerArgs.data());
  manager->setModuleInitProc(moduleInit);
  manager->activateManager();
  manager->runManager(false);
  return 0;
}
