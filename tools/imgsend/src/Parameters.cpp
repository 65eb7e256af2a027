/*
 * Describes the sender's settings in one table of names, default texts, option names and help.
 * ImageSender binds and advertises its parameters from it, and parseSettings takes the names in
 * its error messages from it.
 */
#include "imgsend/Parameters.h"

namespace imgsend
{
  // Rows must stand in the order of ParameterIndex, because values are bound by row number and
  // read by index: swapping the first two rows would put the width text where the height is
  // expected.
  const Parameter parameters[] = {
    {"width", "640", 'W', "width", "N", "image width in pixels (1-65535)"},
    {"height", "480", 'H', "height", "N", "image height in pixels (1-65535)"},
    {"format", "bgr8", 'F', "format", "NAME",
     "pixel format: gray8, bgr8, bgra8, gray16 or float32"},
    {"source", "pattern", 'i', "image", "PATH",
     "\"pattern\" (the moving test pattern with a frame counter), an image "
     "file, or a folder whose images are sent in turn by name; pictures are "
     "scaled to width x height"},
    {"transport", "inline", '\0', "transport", "MODE",
     "\"inline\" (pixels inside the message) or \"shared\" (pixels in shared "
     "memory, the message names the object)"},
    {"segment", "", 'n', "segment", "NAME",
     "shared-memory segment name; empty: imgsend_<process id>"},
    {"slots", "16", 'N', "slots", "N",
     "number of image objects data_idx0 ... in the segment, used in turn; "
     "more than the receiver's 8 buffered messages, so none of them points "
     "to the object being rewritten"},
    {"segment_mode", "0600", 'm', "segment-mode", "OCTAL",
     "access mode of the segment (owner only by default)"},
    {"fps", "30", 'r', "fps", "RATE",
     "images per second under a periodic context; 0 sends one at every "
     "execution. A component that a stepwise master may step (its own "
     "context is StepwiseExecutionContext, or it takes part in another "
     "context) sends one at every execution whatever the rate says"},
  };

  // The part from "conf.default." on matches the keys in profileEntries, so both address the same
  // default.
  std::string parameterOptionKey(const Parameter& parameter)
  {
    return std::string(componentCategory) + "." + componentTypeName + ".conf.default." +
           parameter.name;
  }
} // namespace imgsend

// Catches a missing or surplus row at compile time, but not two rows in the wrong order.
static_assert(sizeof(imgsend::parameters) / sizeof(imgsend::parameters[0]) ==
                imgsend::ParameterCount,
              "one table row per parameter index");
