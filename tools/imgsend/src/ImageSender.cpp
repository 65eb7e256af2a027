#include "imgsend/ImageSender.h"

#include "stepwise/StepwiseExecutionContext.h"
#include "stepwise/StepwiseUtility.h"
#include "imgsend/Parameters.h"

#include <host_main/HostMain.h>

#include <coil/Properties.h>
#include <coil/stringutil.h>

#include <boost/interprocess/exceptions.hpp>

#include <unistd.h>

#include <string>
#include <vector>

namespace imgsend
{
  namespace
  {
    // Keys and values alternate, so entries must be added in pairs.
    std::vector<std::string> profileEntries()
    {
      std::vector<std::string> entries = {
        "implementation_id",
        componentTypeName,
        "type_name",
        componentTypeName,
        "description",
        "sends test patterns or image files as RTC::Timed_cvMat",
        "version",
        "1.0.0",
        "vendor",
        "Orvanel",
        "category",
        componentCategory,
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
      };
      // Parameters add two pairs per table row, for example conf.default.width = 640 and
      // conf.__widget__.width = text.
      for (int i = 0; i < ParameterCount; ++i)
        {
          entries.push_back(std::string("conf.default.") + parameters[i].name);
          entries.push_back(parameters[i].defaultValue);
          entries.push_back(std::string("conf.__widget__.") + parameters[i].name);
          entries.push_back("text");
        }
      return entries;
    }

    RTC::RTObject_impl* createImageSender(RTC::Manager* manager)
    {
      return new ImageSender(manager);
    }

    void deleteImageSender(RTC::RTObject_impl* component)
    {
      delete component;
    }

    // The rate must be above zero; dueToSend returns before this call otherwise. A rate of 30
    // gives about 33.3 ms.
    std::chrono::steady_clock::duration periodOf(double fps)
    {
      return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / fps));
    }
  } // namespace

  ImageSender::ImageSender(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), m_image(), m_imageOut("image", m_image), m_settings(),
      m_counter(0)
  {
    // A type registered before (by another component of the process) stays.
    StepwiseExecutionContextInit(manager);
  }

  ImageSender::~ImageSender() {}

  RTC::ReturnCode_t ImageSender::onInitialize()
  {
    addOutPort("image", m_imageOut);
    // Values are bound as plain strings, so a bad one is not noticed here but at activation, where
    // parseSettings can report its text.
    for (int i = 0; i < ParameterCount; ++i)
      bindParameter(parameters[i].name, m_parameterValues[i], parameters[i].defaultValue,
                    coil::stringTo<std::string>);
    return RTC::RTC_OK;
  }

  RTC::ReturnCode_t ImageSender::onFinalize()
  {
    m_segment.reset();
    return RTC::RTC_OK;
  }

  // Works on local copies and stores the settings and source after the last step that can fail, so
  // a refused activation leaves both members as they were. The counter is not reset, so numbering
  // continues from the previous activation.
  RTC::ReturnCode_t ImageSender::onActivated(RTC::UniqueId /*exec_handle*/)
  {
    tools::Result<SenderSettings> parsed =
      parseSettings(m_parameterValues, static_cast<int>(::getpid()));
    if (!parsed.ok())
      {
        RTC_ERROR_STR("not activated: " << parsed.error());
        return RTC::RTC_ERROR;
      }
    SenderSettings settings = parsed.value();
    tools::Result<std::unique_ptr<FrameSource>> source = makeFrameSource(settings);
    if (!source.ok())
      {
        RTC_ERROR_STR("not activated: " << source.error());
        return RTC::RTC_ERROR;
      }
    // The cast widens the product before it is multiplied out. For 640x480 bgr8 it is 640 * 480 *
    // 3 = 921600 bytes, the size of one slot.
    const std::size_t frameBytes = static_cast<std::size_t>(settings.width) * settings.height *
                                   CV_ELEM_SIZE(matTypeOf(settings.format));
    if (settings.shared && !prepareSegment(settings, frameBytes))
      return RTC::RTC_ERROR;
    m_settings = settings;
    m_source = std::move(source.value());
    // Makes the first execution due at once.
    m_nextSend = std::chrono::steady_clock::now();
    RTC_INFO_STR(
      "sending " << settings.width << "x" << settings.height << " "
                 << m_parameterValues[FormatParameter]
                 << (settings.shared ? " through segment " + settings.segmentName : " inline"));
    return RTC::RTC_OK;
  }

  // Keeps a segment whose name, slot count and slot size still fit, so reactivating with the same
  // values does not replace the shared memory.
  bool ImageSender::prepareSegment(const SenderSettings& settings, std::size_t frameBytes)
  {
    if (m_segment && m_segment->name() == settings.segmentName &&
        m_segment->slots() == settings.slots && m_segment->slotBytes() == frameBytes)
      return true;
    // The old segment has to go before the new one is built: its destructor removes the shared
    // memory by name, and run afterwards it would remove a new segment of the same name.
    m_segment.reset();
    try
      {
        m_segment.reset(
          new SlotSegment(settings.segmentName, settings.slots, frameBytes, settings.segmentMode));
        return true;
      }
    catch (const boost::interprocess::interprocess_exception& error)
      {
        RTC_ERROR_STR("not activated: shared-memory segment '"
                      << settings.segmentName << "' not created: " << error.what());
        return false;
      }
  }

  RTC::ReturnCode_t ImageSender::onExecute(RTC::UniqueId /*exec_handle*/)
  {
    // dueToSend moves the schedule forward when it returns true, so it is asked once per execution
    // and after the check for a source.
    if (!m_source || !dueToSend())
      return RTC::RTC_OK;
    fillMessage(m_source->frame(m_counter));
    setTimestamp(m_image);
    m_imageOut.write();
    // Advances after the write, because fillMessage uses the counter for the slot of the frame
    // just fetched.
    ++m_counter;
    return RTC::RTC_OK;
  }

  // The rate paces periodic contexts only. A step of a stepwise master ends
  // when every member has executed with data, so a sender that held its
  // image back would keep a receiver in the step waiting for ever.
  bool ImageSender::dueToSend()
  {
    if (m_settings.fps <= 0.0 || stepwise::mayBeSteppedByMaster(*this))
      return true;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextSend)
      return false;
    // Adding the period to the due time, not to now, keeps lateness from piling up. With a period
    // of 100 ms and a frame due at 100, a call at 130 sets the next to 200, while a call at 250 is
    // 150 late and sets it to 350.
    const auto period = periodOf(m_settings.fps);
    // A sender that fell behind by more than a period starts afresh rather
    // than sending a burst.
    m_nextSend = now - m_nextSend > period ? now + period : m_nextSend + period;
    return true;
  }

  void ImageSender::fillMessage(const cv::Mat& frame)
  {
    RTC::cvMat& image = m_image.data;
    // Counts pixels without row padding, so the frame must be one continuous block, as both
    // copying and borrowing below read it straight through.
    const std::size_t bytes = frame.total() * frame.elemSize();
    // The message's string members take ownership of a char pointer assigned to them, hence the
    // copies made with string_dup.
    image.data_type = CORBA::string_dup(m_parameterValues[FormatParameter].c_str());
    image.mat_type = frame.type();
    image.width = static_cast<CORBA::UShort>(frame.cols);
    image.height = static_cast<CORBA::UShort>(frame.rows);
    // Bits per pixel over all channels: bgr8 has 3 bytes, giving 24.
    image.bpp = static_cast<CORBA::UShort>(frame.elemSize() * 8);
    image.length = static_cast<CORBA::Long>(bytes);
    image.is_shared = m_settings.shared;
    if (m_settings.shared)
      {
        // Slots are reused in turn: with 16 of them, counter 17 writes slot 1, so a slot's pixels
        // last until 16 frames later.
        const int slot =
          static_cast<int>(m_counter % static_cast<std::uint32_t>(m_segment->slots()));
        // The pixels are in place before the message naming the slot is written.
        m_segment->write(slot, frame);
        image.name = CORBA::string_dup(m_segment->name().c_str());
        image.memory_index = slot;
        image.data.length(0);
      }
    else
      {
        image.name = CORBA::string_dup("");
        image.memory_index = -1;
        // The message borrows the frame's pixels: write() marshals them
        // straight from the frame, which the source keeps until its next
        // frame() call.
        const CORBA::ULong length = static_cast<CORBA::ULong>(bytes);
        // The final false leaves ownership with the matrix, so the sequence does not free these
        // pixels.
        image.data.replace(length, length, const_cast<CORBA::Octet*>(frame.data), false);
      }
  }
} // namespace imgsend

extern "C" void imgsendInit(RTC::Manager* manager)
{
  // Whichever program hosts the sender (imgsend, a generic host), SIGTERM
  // ends it through the middleware's shut-down, which removes its segments.
  host_main::handleTerminationAsInterrupt();
  std::vector<std::string> entries = imgsend::profileEntries();
  std::vector<const char*> table;
  for (const std::string& entry : entries)
    table.push_back(entry.c_str());
  table.push_back("");
  coil::Properties profile(table.data());
  manager->registerFactory(profile, imgsend::createImageSender, imgsend::deleteImageSender);
}
