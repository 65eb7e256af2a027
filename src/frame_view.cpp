#include "frame_view.h"

#include "StepwiseHooks.h"
#include "detail/HighGuiThread.h"

#include <coil/stringutil.h>

#include <chrono>
#include <exception>
#include <string>

namespace
{
  // The description is Shift-JIS text: "component that displays the input
  // image" in Japanese, as tools of the middleware expect to decode it.
  const char* frame_view_spec[] = {
    "implementation_id", "frame_view",
    "type_name", "frame_view",
    "description",
    "\x93\xfc\x97\xcd\x89\xe6\x91\x9c\x82\xf0\x95\x5c\x8e\xa6\x82\xb7"
    "\x82\xe9\x83\x52\x83\x93\x83\x7c\x81\x5b\x83\x6c\x83\x93\x83\x67",
    "version", "1.0.0",
    "vendor", "Orvanel",
    "category", "Category",
    "activity_type", "PERIODIC",
    "kind", "DataFlowComponent",
    "max_instance", "1",
    "language", "C++",
    "lang_type", "compile",
    "conf.default.window_name", "image",
    "conf.__widget__.window_name", "text",
    ""};

  // The empty key alone ends the table.
  const long specEntryLimit = 2147483647;

  // How long an execution waits for the display thread to show an image or
  // close a window; only a display that has stopped responding takes this
  // long.
  const std::chrono::milliseconds displayBound(2000);

  RTC::RTObject_impl* createFrameView(RTC::Manager* manager)
  {
    return new frame_view(manager);
  }

  void deleteFrameView(RTC::RTObject_impl* component)
  {
    delete component;
  }
} // namespace

frame_view::frame_view(RTC::Manager* manager)
  : RTC::DataFlowComponentBase(manager),
    m_image(),
    m_imageIn("image", m_image)
{
  StepwiseHooks::registerStepwiseContextType(manager);
}

frame_view::~frame_view() {}

RTC::ReturnCode_t frame_view::onInitialize()
{
  addInPort("image", m_imageIn);
  bindParameter("window_name", m_window_name, "image", coil::stringTo<std::string>);
  return RTC::RTC_OK;
}

RTC::ReturnCode_t frame_view::onFinalize()
{
  if (!USM::detail::HighGuiThread::displayAnswers())
    RTC_WARN_STR("the display does not answer: window '" << m_window_name
                 << "' is left to it, and the display thread is abandoned when the process ends");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t frame_view::onActivated(RTC::UniqueId /*exec_handle*/)
{
  return RTC::RTC_OK;
}

RTC::ReturnCode_t frame_view::onDeactivated(RTC::UniqueId /*exec_handle*/)
{
  // An inactive viewer keeps no sender's memory alive.
  m_imageIn.releaseSegments();
  if (!USM::detail::HighGuiThread::instance().destroy(m_window_name, displayBound))
    RTC_ERROR_STR("window '" << m_window_name << "' not closed: the display does not respond");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t frame_view::onExecute(RTC::UniqueId /*exec_handle*/)
{
  if (m_imageIn.isNew())
    {
      // A sender's bad message (a segment or object that is not there, a
      // segment that is not sound, a type HighGUI cannot show) is dropped:
      // it must not take the viewer out of service, so the error ends here
      // and the next image is shown.
      try
        {
          m_imageIn.read(m_mat);
          showImage();
        }
      catch (const std::exception& error)
        {
          const std::string fault =
            USM::imageSourceOf(USM::imageMessageOf(m_image)) + ": " + error.what();
          const USM::detail::RepeatedFaults::Verdict verdict = m_imageFaults.occurred(fault);
          if (verdict.log)
            RTC_ERROR_STR("image ignored: " << USM::detail::RepeatedFaults::describe(fault, verdict));
        }
    }
  else
    {
      m_imageIn.releaseIdleSegments();
      reportNoData();
    }
  return RTC::RTC_OK;
}

void frame_view::reportNoData()
{
  // The notification looks the master up through the naming service; an
  // unreachable naming service must not take the viewer out of service,
  // since images reach it without one.
  std::string fault;
  try
    {
      StepwiseHooks::notifyNoData(*this);
    }
  catch (const CORBA::Exception& error)
    {
      fault = error._name();
    }
  catch (const std::exception& error)
    {
      fault = error.what();
    }
  if (fault == m_noDataFault)
    return;
  if (fault.empty())
    RTC_INFO_STR("no-data notification works again");
  else
    RTC_ERROR_STR("no-data notification failed: " << fault);
  m_noDataFault = fault;
}

void frame_view::showImage()
{
  // Until a first image has been copied there is nothing HighGUI could
  // show; it would refuse the empty matrix with an error.
  if (m_mat.empty())
    return;
  // A display that does not answer is reported once, not at every image.
  const bool displayAnswered = USM::detail::HighGuiThread::displayAnswers();
  if (!USM::detail::HighGuiThread::instance().show(m_window_name, m_mat, displayBound))
    {
      if (displayAnswered)
        RTC_ERROR_STR("image not shown in '" << m_window_name
                      << "': the display does not respond");
      // The display thread may still read the pixels: the next image goes
      // into a buffer of its own.
      m_mat = cv::Mat();
    }
}

extern "C" void frame_viewInit(RTC::Manager* manager)
{
  coil::Properties profile(frame_view_spec, specEntryLimit);
  manager->registerFactory(profile, createFrameView, deleteFrameView);
}
