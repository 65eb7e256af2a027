#include "detail/frame_view.h"

#include "stepwise/StepwiseExecutionContext.h"
#include "stepwise/StepwiseUtility.h"
#include "detail/HighGuiThread.h"
#include "detail/ParameterHelp.h"
#include "detail/ShownImage.h"

#include <host_main/HostMain.h>

#include <coil/stringutil.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

namespace
{
  // Shift-JIS text: "component that displays the input image" in Japanese,
  // as tools of the middleware expect to decode it.
  const char description[] = "\x93\xfc\x97\xcd\x89\xe6\x91\x9c\x82\xf0\x95\x5c\x8e\xa6\x82\xb7"
                             "\x82\xe9\x83\x52\x83\x93\x83\x7c\x81\x5b\x83\x6c\x83\x93\x83\x67";

  const char* frame_view_spec[] = {"implementation_id",
                                   "frame_view",
                                   "type_name",
                                   "frame_view",
                                   "description",
                                   description,
                                   "version",
                                   "1.0.0",
                                   "vendor",
                                   "Orvanel",
                                   "category",
                                   "Category",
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
                                   "conf.default.window_name",
                                   "image",
                                   "conf.__widget__.window_name",
                                   "text",
                                   "conf.default.fit",
                                   "off",
                                   "conf.__widget__.fit",
                                   "text",
                                   "conf.__constraints__.fit",
                                   frameview::detail::fitConstraint,
                                   "conf.default.overlay",
                                   "off",
                                   "conf.__widget__.overlay",
                                   "text",
                                   "conf.__constraints__.overlay",
                                   frameview::detail::switchConstraint,
                                   "conf.default.normalize",
                                   "off",
                                   "conf.__widget__.normalize",
                                   "text",
                                   "conf.__constraints__.normalize",
                                   frameview::detail::normalizeConstraint,
                                   "conf.default.placeholder",
                                   "off",
                                   "conf.__widget__.placeholder",
                                   "text",
                                   "conf.__constraints__.placeholder",
                                   frameview::detail::switchConstraint,
                                   "conf.default.read",
                                   "next",
                                   "conf.__widget__.read",
                                   "text",
                                   "conf.__constraints__.read",
                                   frameview::detail::readConstraint,
                                   ""};

  // The empty key alone ends the table.
  const long specEntryLimit = 2147483647;

  // What each parameter of the profile does, for the help text.
  const std::map<std::string, std::string> parameterMeanings = {
    {"window_name", "title of the window the images are shown in"},
    {"fit", "the largest window, WIDTHxHEIGHT (off: each image at its own size)"},
    {"overlay", "a status line on the picture: rate, latency, size, type, transport"},
    {"normalize", "deep and float images stretched onto grey (on) or a colour map"},
    {"placeholder", "a small waiting window from activation until the first image"},
    {"read",
     "each execution shows the next image (next) or the newest, dropping older ones (newest)"},
  };

  // How long the display thread may be behind with the images handed to
  // it, and how long a deactivation waits for it to close a window, before
  // the display counts as not responding.
  const std::chrono::milliseconds displayBound(2000);

  // How long the finalisation of the process's last viewer waits for the
  // display thread to close the windows; short, since it may run within
  // the bounded shut-down on a signal.
  const std::chrono::milliseconds closeAllBound(300);

  // Viewers initialised and not yet finalised in this process.
  std::atomic<int> liveViewers(0);

  const char* const imagePortName = "image";

  // Seconds from the image's time stamp to now; negative when the stamp
  // is in the future, as a sender with a clock ahead gives it.
  double secondsSince(const RTC::Time& stamp)
  {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const double now = std::chrono::duration<double>(sinceEpoch).count();
    return now - (stamp.sec + stamp.nsec * 1e-9);
  }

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
  : RTC::DataFlowComponentBase(manager), m_appliedTexts{"off", "off", "off", "off", "next"},
    m_view(frameview::detail::parseViewOptions(m_appliedTexts).options), m_imageShown(false),
    m_image(), m_imageIn(imagePortName, m_image)
{
  // A type registered before (by another component of the process) stays.
  StepwiseExecutionContextInit(manager);
}

frame_view::~frame_view() {}

RTC::ReturnCode_t frame_view::onInitialize()
{
  addInPort(imagePortName, m_imageIn);
  bindParameter("window_name", m_window_name, "image", coil::stringTo<std::string>);
  bindParameter("fit", m_viewTexts.fit, "off", coil::stringTo<std::string>);
  bindParameter("overlay", m_viewTexts.overlay, "off", coil::stringTo<std::string>);
  bindParameter("normalize", m_viewTexts.normalize, "off", coil::stringTo<std::string>);
  bindParameter("placeholder", m_viewTexts.placeholder, "off", coil::stringTo<std::string>);
  bindParameter("read", m_viewTexts.read, "next", coil::stringTo<std::string>);
  ++liveViewers;
  return RTC::RTC_OK;
}

RTC::ReturnCode_t frame_view::onFinalize()
{
  // Windows of earlier names, which deactivation leaves open, are closed
  // with the last viewer, while the process is whole: the end of the
  // process tears the window system's statics down before the display
  // thread's, and closing a window then crashes.
  const bool closed =
    --liveViewers != 0 || frameview::detail::HighGuiThread::closeAllWindows(closeAllBound);
  if (!closed || !frameview::detail::HighGuiThread::displayAnswers())
    RTC_WARN_STR("the display does not answer: window '"
                 << m_window_name
                 << "' is left to it, and the display thread is abandoned when the process ends");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t frame_view::onActivated(RTC::UniqueId /*exec_handle*/)
{
  // A viewer whose X server has gone would end the whole host at its first
  // window: it stays out of service instead, and a later activation (after
  // a reset) tries again.
  try
    {
      if (!frameview::detail::HighGuiThread::instance().requireAnsweringDisplay(displayBound))
        {
          RTC_ERROR_STR("activation refused: the display does not respond");
          return RTC::RTC_ERROR;
        }
    }
  catch (const std::exception& error)
    {
      RTC_ERROR_STR("activation refused: " << error.what());
      return RTC::RTC_ERROR;
    }
  m_imageShown = false;
  m_placeholderWindow.clear();
  m_arrivals.clear();
  m_droppedAtActivation = m_imageIn.droppedData();
  return RTC::RTC_OK;
}

RTC::ReturnCode_t frame_view::onDeactivated(RTC::UniqueId /*exec_handle*/)
{
  // An inactive viewer keeps no sender's memory alive.
  m_imageIn.releaseSegments();
  if (!frameview::detail::HighGuiThread::instance().destroy(m_window_name, displayBound))
    RTC_ERROR_STR("window '" << m_window_name << "' not closed: the display does not respond");
  return RTC::RTC_OK;
}

RTC::ReturnCode_t frame_view::onExecute(RTC::UniqueId /*exec_handle*/)
{
  applyViewTexts();
  if (!takeImage())
    {
      m_imageIn.releaseIdleSegments();
      if (m_view.placeholder && !m_imageShown && m_placeholderWindow != m_window_name)
        showPlaceholder();
      reportNoData();
    }
  return RTC::RTC_OK;
}

bool frame_view::takeImage()
{
  // A push connection leaves its images in the port's buffer, which isNew()
  // looks at. A pull connection is read at every execution: the read asks
  // the sender, which isNew() need not do.
  const bool waiting = m_imageIn.isNew();
  if (!waiting && !m_imageIn.readsByPulling())
    return false;
  // A sender's bad message (a segment or object that is not there, a
  // segment that is not sound, a type HighGUI cannot show) is dropped: it
  // must not take the viewer out of service, so the fault ends here and the
  // next image is shown.
  try
    {
      // Pixels the display thread has not shown yet stay as they are: this
      // image goes into a buffer of its own.
      if (frameview::detail::HighGuiThread::instance().holds(m_mat))
        m_mat = cv::Mat();
      const unsigned long droppedBefore = m_imageIn.droppedData();
      const USM::ImageRead read =
        m_imageIn.readImage(m_mat, m_view.newest ? USM::TakePolicy::Newest : USM::TakePolicy::Next);
      reportDropped(m_imageIn.droppedData() - droppedBefore);
      if (!read.ok())
        {
          reportImageFault(read.error());
          return true;
        }
      if (read.value() == USM::ImageTaken::Nothing && !waiting)
        return false;
      m_arrivals.arrived();
      showImage();
    }
  catch (const std::exception& error)
    {
      reportImageFault(USM::imageSourceOf(USM::imageMessageOf(m_image)) + ": " + error.what());
    }
  return true;
}

void frame_view::reportImageFault(const std::string& fault)
{
  const USM::RepeatedFaults::Verdict verdict = m_imageFaults.occurred(fault);
  if (verdict.log)
    RTC_ERROR_STR("image ignored: " << USM::RepeatedFaults::describe(fault, verdict));
}

void frame_view::reportDropped(unsigned long dropped)
{
  if (dropped != 0)
    RTC_DEBUG_STR("read newest: " << dropped << " older image(s) dropped unshown, "
                                  << droppedSinceActivation() << " since activation");
}

unsigned long frame_view::droppedSinceActivation() const
{
  return m_imageIn.droppedData() - m_droppedAtActivation;
}

void frame_view::reportNoData()
{
  // The notification looks the master up through the naming service; an
  // unreachable naming service must not take the viewer out of service,
  // since images reach it without one.
  std::string fault;
  try
    {
      stepwise::notifyNoData(*this);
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
    {
      RTC_INFO_STR("no-data notification works again");
    }
  else
    {
      RTC_ERROR_STR("no-data notification failed: " << fault);
    }
  m_noDataFault = fault;
}

void frame_view::applyViewTexts()
{
  if (m_viewTexts == m_appliedTexts)
    return;
  const frameview::detail::ParsedView parsed =
    frameview::detail::parseViewOptions(m_viewTexts, m_view);
  for (const std::string& fault : frameview::detail::newFaults(parsed.faults, m_viewFaults))
    RTC_ERROR_STR("parameter ignored: " << fault);
  m_view = parsed.options;
  m_viewFaults = parsed.faults;
  m_appliedTexts = m_viewTexts;
}

void frame_view::showImage()
{
  // Until a first image has been copied there is nothing HighGUI could
  // show; it would refuse the empty matrix with an error.
  if (m_mat.empty())
    return;
  // The received pixels stay as they are: a stretch or a status line is
  // drawn into a picture of its own.
  cv::Mat shown = frameview::detail::normalizedForDisplay(m_mat, m_view.normalize);
  if (m_view.overlay)
    shown = frameview::detail::withStatusLine(shown, statusLine());
  // The display thread shows it when it gets to it; a display that does
  // not answer is reported once, not at every image.
  const bool displayAnswered = frameview::detail::HighGuiThread::displayAnswers();
  m_imageShown = true;
  if (!frameview::detail::HighGuiThread::instance().show(m_window_name, shown, displayBound,
                                                         m_view.fitBound) &&
      displayAnswered)
    RTC_ERROR_STR("image not shown in '" << m_window_name << "': the display does not respond");
}

void frame_view::showPlaceholder()
{
  // Shown once per window name; a display that does not answer is tried
  // again with the next name only, since images will follow anyway.
  m_placeholderWindow = m_window_name;
  const cv::Mat picture =
    frameview::detail::placeholderPicture(std::string("waiting for images on ") + imagePortName);
  try
    {
      if (!frameview::detail::HighGuiThread::instance().show(m_window_name, picture, displayBound))
        RTC_ERROR_STR("placeholder not shown in '" << m_window_name
                                                   << "': the display does not respond");
    }
  catch (const std::exception& error)
    {
      RTC_ERROR_STR("placeholder not shown in '" << m_window_name << "': " << error.what());
    }
}

std::string frame_view::statusLine() const
{
  const USM::ImageMessage message = USM::imageMessageOf(m_image);
  std::ostringstream line;
  line << std::fixed << std::setprecision(1) << m_arrivals.perSecond() << " fps  latency "
       << secondsSince(m_image.tm) * 1000.0 << " ms  " << m_mat.cols << "x" << m_mat.rows << " "
       << cv::typeToString(m_mat.type()) << "  "
       << (message.isShared
             ? "shared " + message.segmentName + "/" + USM::dataObjectName(message.memoryIndex)
             : std::string("inline"));
  if (m_view.newest)
    line << "  dropped " << droppedSinceActivation();
  return line.str();
}

std::string frame_viewParameterHelp()
{
  return frameview::detail::parameterHelp(coil::Properties(frame_view_spec, specEntryLimit),
                                          parameterMeanings);
}

extern "C" void frame_viewInit(RTC::Manager* manager)
{
  // Whichever program hosts the viewer (frame_viewComp, a generic host),
  // SIGTERM ends it through the middleware's shut-down.
  host_main::handleTerminationAsInterrupt();
  coil::Properties profile(frame_view_spec, specEntryLimit);
  manager->registerFactory(profile, createFrameView, deleteFrameView);
}
