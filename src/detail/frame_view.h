// frame_view: a data-flow component that shows every image arriving on its
// InPort "image" in a HighGUI window named by its parameter "window_name";
// the parameters "fit", "overlay", "normalize" and "placeholder" change how
// (all off by default: each image is shown as received), and "read" which
// one an execution shows (the next received, or the newest).
#ifndef FRAME_VIEW_H
#define FRAME_VIEW_H

// The data type's header comes before every middleware header that
// instantiates a port of it: the port templates find its operator<<= only
// where it was declared before them.
#include "Timed_cvMat.hh"

#include "image_port/InPort.h"
#include "detail/ArrivalRate.h"
#include "detail/ViewOptions.h"

#include <rtm/DataFlowComponentBase.h>
#include <rtm/Manager.h>

#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

class frame_view : public RTC::DataFlowComponentBase
{
public:
  explicit frame_view(RTC::Manager* manager);
  ~frame_view() override;

protected:
  RTC::ReturnCode_t onInitialize() override;
  RTC::ReturnCode_t onFinalize() override;
  RTC::ReturnCode_t onActivated(RTC::UniqueId exec_handle) override;
  RTC::ReturnCode_t onDeactivated(RTC::UniqueId exec_handle) override;
  RTC::ReturnCode_t onExecute(RTC::UniqueId exec_handle) override;

private:
  // Reads the image waiting on the port, or on a pull connection the
  // sender's current one, and shows it; false when there was none.
  bool takeImage();
  void showImage();
  void showPlaceholder();
  void applyViewTexts();
  std::string statusLine() const;
  void reportNoData();
  // Logs a fault of an image (its read or its showing), once a minute
  // while it repeats.
  void reportImageFault(const std::string& fault);
  // A DEBUG line for the older images a read of the newest dropped.
  void reportDropped(unsigned long dropped);
  unsigned long droppedSinceActivation() const;

  std::string m_window_name;
  // The presentation parameters as set, and as understood when they last
  // changed (a text not understood is logged once and leaves its option
  // off).
  frameview::detail::ViewTexts m_viewTexts;
  frameview::detail::ViewTexts m_appliedTexts;
  frameview::detail::ViewOptions m_view;
  // The faults of m_appliedTexts, reported when they were set.
  std::vector<std::string> m_viewFaults;
  frameview::detail::ArrivalRate m_arrivals;
  // Whether an image has been handed to the display since activation, and
  // the window the placeholder was last shown in.
  bool m_imageShown;
  std::string m_placeholderWindow;
  // Declared before the port, which keeps a reference to it.
  RTC::Timed_cvMat m_image;
  USM::InPort<RTC::Timed_cvMat> m_imageIn;
  cv::Mat m_mat;
  // The port's count of dropped images when the viewer was last activated.
  unsigned long m_droppedAtActivation = 0;
  // Images that could not be read, so that one that fails with every
  // frame is logged once a minute.
  USM::RepeatedFaults m_imageFaults;
  // Why the last no-data notification failed; empty while it works. A
  // failure is logged when it starts or changes, not at every execution.
  std::string m_noDataFault;
};

// The --help section on the parameters of the "frame_view" type, from the
// profile it is registered with.
std::string frame_viewParameterHelp();

// Registers the "frame_view" component type with the manager. The
// executable's one exported symbol.
extern "C" __attribute__((visibility("default"))) void frame_viewInit(RTC::Manager* manager);

#endif // FRAME_VIEW_H
