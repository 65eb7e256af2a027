// imgsend: a data-flow component that sends pictures on its OutPort
// "image" of RTC::Timed_cvMat, inline or through shared memory.
#ifndef IMGSEND_IMAGESENDER_H
#define IMGSEND_IMAGESENDER_H

#include "imgsend/FrameSource.h"
#include "imgsend/SenderSettings.h"
#include "imgsend/SlotSegment.h"

#include "Timed_cvMat.hh"

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>
#include <rtm/OutPort.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace imgsend
{
  class ImageSender : public RTC::DataFlowComponentBase
  {
  public:
    explicit ImageSender(RTC::Manager* manager);
    ~ImageSender() override;

  protected:
    RTC::ReturnCode_t onInitialize() override;
    RTC::ReturnCode_t onFinalize() override;
    // Reads the parameters and prepares the pictures and, for shared
    // sending, the segment; RTC_ERROR (logged) when a parameter is wrong or
    // the segment cannot be created.
    RTC::ReturnCode_t onActivated(RTC::UniqueId exec_handle) override;
    RTC::ReturnCode_t onExecute(RTC::UniqueId exec_handle) override;

  private:
    bool prepareSegment(const SenderSettings& settings, std::size_t frameBytes);
    bool dueToSend();
    void fillMessage(const cv::Mat& frame);

    ParameterValues m_parameterValues;
    RTC::Timed_cvMat m_image;
    RTC::OutPort<RTC::Timed_cvMat> m_imageOut;
    SenderSettings m_settings;
    std::unique_ptr<FrameSource> m_source;
    // Kept across deactivation: messages still buffered by a receiver point
    // into it. Replaced only when the layout changes; removed at the end.
    std::unique_ptr<SlotSegment> m_segment;
    std::uint32_t m_counter;
    std::chrono::steady_clock::time_point m_nextSend;
  };
} // namespace imgsend

// Registers the "imgsend" component type with the manager.
extern "C" void imgsendInit(RTC::Manager* manager);

#endif // IMGSEND_IMAGESENDER_H
