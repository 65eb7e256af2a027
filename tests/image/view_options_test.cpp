// The viewer's presentation options: the parameter texts understood or
// refused, the fitted window size, and the pictures made for the display,
// which never change the received image.
#include "detail/ArrivalRate.h"
#include "detail/ShownImage.h"
#include "detail/ViewOptions.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace frameview::detail;

namespace
{
  // The baseline that later tests change one field of, so a fault can only come from that field.
  // The five texts stand in the order fit, overlay, normalize, placeholder, read.
  ViewTexts allOff()
  {
    return ViewTexts{"off", "off", "off", "off", "next"};
  }

  // An empty fitBound means that no bound applies, and "next" is the read text that leaves newest
  // false.
  TEST(ViewOptionTexts, AllOffShowsImagesAsReceived)
  {
    const ParsedView parsed = parseViewOptions(allOff());
    EXPECT_TRUE(parsed.faults.empty());
    EXPECT_TRUE(parsed.options.fitBound.empty());
    EXPECT_FALSE(parsed.options.overlay);
    EXPECT_FALSE(parsed.options.normalize.enabled);
    EXPECT_FALSE(parsed.options.placeholder);
    EXPECT_FALSE(parsed.options.newest);
  }

  // One row of the table below. colourMap is compared only when normalize is true, and -1 stands
  // for plain grey without a colour map.
  struct TextCase
  {
    ViewTexts texts;
    bool understood;
    cv::Size fitBound;
    bool overlay;
    bool normalize;
    int colourMap;
    bool placeholder;
  };

  TEST(ViewOptionTexts, EachValueUnderstoodOrNamedInAFault)
  {
    // The first four rows show that upper and lower case are alike, that an empty fit text counts
    // as off, and that on/1/true/yes and off/0/no/false are the switch words. Each later row holds
    // a single bad text: a zero, missing, too large or negative size, then an unknown word for
    // each of the other three parameters.
    const TextCase cases[] = {
      {{"1280x720", "on", "on", "on", "next"}, true, {1280, 720}, true, true, -1, true},
      {{"OFF", "1", "grey", "yes", "next"}, true, {}, true, true, -1, true},
      {{"", "true", "Jet", "0", "next"}, true, {}, true, true, cv::COLORMAP_JET, false},
      {{"800X600", "no", "turbo", "false", "next"},
       true,
       {800, 600},
       false,
       true,
       cv::COLORMAP_TURBO,
       false},
      {{"0x600", "off", "off", "off", "next"}, false, {}, false, false, -1, false},
      {{"800x", "off", "off", "off", "next"}, false, {}, false, false, -1, false},
      {{"99999x10", "off", "off", "off", "next"}, false, {}, false, false, -1, false},
      {{"-5x5", "off", "off", "off", "next"}, false, {}, false, false, -1, false},
      {{"off", "maybe", "off", "off", "next"}, false, {}, false, false, -1, false},
      {{"off", "off", "rainbowish", "off", "next"}, false, {}, false, false, -1, false},
      {{"off", "off", "off", "2", "next"}, false, {}, false, false, -1, false},
    };
    for (const TextCase& c : cases)
      {
        // No earlier options are passed, so a refused text leaves the default, which is why the
        // refused rows expect everything off.
        const ParsedView parsed = parseViewOptions(c.texts);
        // Names the row in any failure of the loop body. The read text is left out because it is
        // "next" in every row.
        SCOPED_TRACE(c.texts.fit + " " + c.texts.overlay + " " + c.texts.normalize + " " +
                     c.texts.placeholder);
        EXPECT_EQ(c.understood, parsed.faults.empty());
        EXPECT_EQ(c.fitBound, parsed.options.fitBound);
        EXPECT_EQ(c.overlay, parsed.options.overlay);
        EXPECT_EQ(c.normalize, parsed.options.normalize.enabled);
        if (c.normalize)
          {
            EXPECT_EQ(c.colourMap, parsed.options.normalize.colourMap);
          }
        EXPECT_EQ(c.placeholder, parsed.options.placeholder);
      }
    // A fault names the parameter and the text.
    const ParsedView refused = parseViewOptions(ViewTexts{"big", "off", "off", "off", "next"});
    // An ASSERT, because the next line indexes the first fault and must not run on an empty list.
    ASSERT_EQ(1u, refused.faults.size());
    EXPECT_NE(std::string::npos, refused.faults[0].find("fit 'big'"));
  }

  // A text that is not understood keeps the option it replaces, and its
  // fault is reported once, not again when another parameter changes.
  TEST(ViewOptionTexts, ARefusedTextKeepsTheOptionBeforeAndIsReportedOnce)
  {
    // These options are the fallback for the next parse: a bound of 800x600 and the jet map.
    const ViewOptions before =
      parseViewOptions(ViewTexts{"800x600", "on", "jet", "off", "next"}).options;
    // Two texts are refused here, "banana" for fit and "purple" for normalize, while "on" for
    // overlay is understood.
    const ParsedView refused =
      parseViewOptions(ViewTexts{"banana", "on", "purple", "off", "next"}, before);
    EXPECT_EQ(cv::Size(800, 600), refused.options.fitBound);
    EXPECT_TRUE(refused.options.normalize.enabled);
    EXPECT_EQ(cv::COLORMAP_JET, refused.options.normalize.colourMap);
    // Against an empty earlier list both faults count as new.
    EXPECT_EQ(2u, newFaults(refused.faults, {}).size());

    // The options go from one parse to the next, so 800x600 survives a second refusal of the same
    // text. Only overlay changes; the two old faults come back in later.faults, and newFaults
    // filters them out against the list before.
    const ParsedView later =
      parseViewOptions(ViewTexts{"banana", "off", "purple", "off", "next"}, refused.options);
    EXPECT_FALSE(later.options.overlay);
    EXPECT_EQ(cv::Size(800, 600), later.options.fitBound);
    EXPECT_TRUE(newFaults(later.faults, refused.faults).empty());

    // One more letter makes a different text and so a new fault, while the repeated "purple" stays
    // unreported: one new fault out of two.
    const ParsedView retyped =
      parseViewOptions(ViewTexts{"bananas", "off", "purple", "off", "next"}, later.options);
    const std::vector<std::string> reported = newFaults(retyped.faults, later.faults);
    ASSERT_EQ(1u, reported.size());
    EXPECT_NE(std::string::npos, reported[0].find("fit 'bananas'"));
  }

  // The items of a published constraint, "(a,b,c)".
  std::vector<std::string> constraintItems(const std::string& constraint)
  {
    std::vector<std::string> items;
    std::string item;
    // substr drops the two parentheses, and the added comma closes the last item, which would
    // otherwise never be pushed: "(a,b,c)" becomes "a,b,c," and yields a, b and c. An empty
    // constraint makes substr throw std::out_of_range.
    for (const char c : constraint.substr(1, constraint.size() - 2) + ",")
      if (c == ',')
        items.push_back(item), item.clear();
      else
        item += c;
    return items;
  }

  // What the constraints let a tool set, the component understands: each
  // listed value, and a size for the pattern of fit.
  TEST(ViewOptionTexts, EveryValueTheConstraintsAdmitIsUnderstood)
  {
    // The pointer to member lets one loop set a different field for each constraint.
    // switchConstraint is listed twice because overlay and placeholder share it.
    const struct
    {
      const char* constraint;
      std::string ViewTexts::*field;
    } parameters[] = {{fitConstraint, &ViewTexts::fit},
                      {switchConstraint, &ViewTexts::overlay},
                      {normalizeConstraint, &ViewTexts::normalize},
                      {switchConstraint, &ViewTexts::placeholder},
                      {readConstraint, &ViewTexts::read}};
    for (const auto& parameter : parameters)
      for (std::string item : constraintItems(parameter.constraint))
        {
          // This item is a pattern and not a size, so a sample that matches it is parsed in its
          // place. The loop variable is a copy and may be overwritten.
          if (item == "[0-9]*x[0-9]*")
            item = "640x480";
          // A fresh baseline for each item keeps the value tried before from causing or hiding a
          // fault.
          ViewTexts texts = allOff();
          texts.*parameter.field = item;
          EXPECT_TRUE(parseViewOptions(texts).faults.empty())
            << parameter.constraint << ": " << item;
        }
  }

  TEST(ViewOptionTexts, ReadTakesTheNextOrTheNewestImage)
  {
    // An empty text means the same as "next", and case is ignored. "on" is a switch word elsewhere
    // but is refused here.
    const struct
    {
      const char* text;
      bool understood;
      bool newest;
    } cases[] = {{"next", true, false},  {"", true, false},        {"newest", true, true},
                 {"Newest", true, true}, {"latest", false, false}, {"on", false, false}};
    for (const auto& c : cases)
      {
        ViewTexts texts = allOff();
        texts.read = c.text;
        const ParsedView parsed = parseViewOptions(texts);
        EXPECT_EQ(c.understood, parsed.faults.empty()) << c.text;
        EXPECT_EQ(c.newest, parsed.options.newest) << c.text;
      }
    // A refused text keeps the policy before and names itself.
    ViewTexts texts = allOff();
    texts.read = "newest";
    // The accepted "newest" becomes the fallback, so the refused "all" must leave newest true and
    // not return it to the default false.
    const ViewOptions before = parseViewOptions(texts).options;
    texts.read = "all";
    const ParsedView refused = parseViewOptions(texts, before);
    EXPECT_TRUE(refused.options.newest);
    ASSERT_EQ(1u, refused.faults.size());
    EXPECT_NE(std::string::npos, refused.faults[0].find("read 'all'"));
  }

  TEST(FittedSize, KeepsTheAspectRatioWithinTheBoundAndNeverEnlarges)
  {
    // The smaller of the two ratios decides. 3840x2160 in 1920x1200 gives 0.5 and 0.56, so 0.5 and
    // 1920x1080; 1000x4000 in 800x800 gives 0.8 and 0.2, so 200x800. 640x480 in 1920x1200 would
    // grow and stays as it is. 65535x1 in 100x100 would shrink to a height far below one pixel,
    // which is held at 1.
    struct Case
    {
      cv::Size image, bound, fitted;
    } cases[] = {
      {{3840, 2160}, {1920, 1200}, {1920, 1080}}, {{1600, 1200}, {800, 700}, {800, 600}},
      {{1000, 4000}, {800, 800}, {200, 800}},     {{640, 480}, {1920, 1200}, {640, 480}},
      {{640, 480}, {640, 480}, {640, 480}},       {{65535, 1}, {100, 100}, {100, 1}},
    };
    for (const Case& c : cases)
      EXPECT_EQ(c.fitted, fittedSize(c.image, c.bound)) << c.image << " in " << c.bound;
  }

  TEST(Normalization, ANarrowSixteenBitRampBecomesTheFullGreyRamp)
  {
    // Columns run from 1000 to 5000 in steps of 100, a small part of the 16-bit range.
    cv::Mat ramp(4, 41, CV_16UC1);
    for (int x = 0; x < ramp.cols; ++x)
      ramp.col(x).setTo(1000 + 100 * x);
    // clone() copies the pixels; a plain cv::Mat copy would share them and change along with the
    // ramp, hiding a write to the input.
    const cv::Mat received = ramp.clone();
    const cv::Mat shown = normalizedForDisplay(ramp, Normalization{true, -1});
    ASSERT_EQ(CV_8UC1, shown.type());
    EXPECT_EQ(0, shown.at<unsigned char>(0, 0));
    EXPECT_EQ(255, shown.at<unsigned char>(3, 40));
    // Column 20 holds 3000, halfway: 2000 / 4000 * 255 = 127.5, so the tolerance admits rounding
    // either way.
    EXPECT_NEAR(128, shown.at<unsigned char>(2, 20), 1);
    EXPECT_EQ(0, cv::norm(ramp, received, cv::NORM_INF)) << "the received image changed";

    // The colour map is applied to the grey result, so mapping that result here must give
    // identical pixels.
    const cv::Mat coloured = normalizedForDisplay(ramp, Normalization{true, cv::COLORMAP_JET});
    cv::Mat expected;
    cv::applyColorMap(shown, expected, cv::COLORMAP_JET);
    EXPECT_EQ(0, cv::norm(coloured, expected, cv::NORM_INF));
  }

  TEST(Normalization, FloatImagesIgnoreValuesThatAreNotFinite)
  {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The range comes from the finite values alone, 0.5 to 1.5, which become 0 and 255. NaN and
    // both infinities are expected as 0; positive infinity does not turn white.
    const cv::Mat depth = (cv::Mat_<float>(1, 5) << 0.5f, nan, 1.5f, inf, -inf);
    const cv::Mat shown = normalizedForDisplay(depth, Normalization{true, -1});
    const cv::Mat expected = (cv::Mat_<unsigned char>(1, 5) << 0, 0, 255, 0, 0);
    EXPECT_EQ(0, cv::norm(shown, expected, cv::NORM_INF));

    // All values are equal, so the range has no width to divide by; the picture is expected to be
    // all zero.
    const cv::Mat flat(3, 3, CV_32FC1, cv::Scalar(7.0));
    EXPECT_EQ(0, cv::countNonZero(normalizedForDisplay(flat, Normalization{true, -1})));
    // With no finite value at all there is no range, and the result is again all zero.
    const cv::Mat unknown(3, 3, CV_32FC1, cv::Scalar(nan));
    EXPECT_EQ(0, cv::countNonZero(normalizedForDisplay(unknown, Normalization{true, -1})));
  }

  TEST(Normalization, EightBitImagesAndOffLeaveTheImageItself)
  {
    const cv::Mat colour(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));
    // Equal data pointers prove that the pixels are shared and not merely equal: no copy is made,
    // and the colour map is ignored for 8-bit input.
    EXPECT_EQ(colour.data,
              normalizedForDisplay(colour, Normalization{true, cv::COLORMAP_JET}).data);
    const cv::Mat deep(8, 8, CV_16UC1, cv::Scalar(300));
    EXPECT_EQ(deep.data, normalizedForDisplay(deep, Normalization{false, -1}).data);
    // A three-channel deep image keeps its colours: one range, no map.
    cv::Mat bgr16(2, 2, CV_16UC3, cv::Scalar(100, 200, 300));
    // The range 100 to 300 spans all channels: 100 becomes 0, 200 lands in the middle and 300
    // becomes 255. A range per channel would have no width, since each channel is constant here.
    const cv::Mat shown = normalizedForDisplay(bgr16, Normalization{true, cv::COLORMAP_JET});
    ASSERT_EQ(CV_8UC3, shown.type());
    EXPECT_EQ(cv::Vec3b(0, 127, 255), shown.at<cv::Vec3b>(1, 1));
  }

  TEST(StatusLine, DrawnOnACopyAcrossTheTopOnly)
  {
    for (int type : {CV_8UC3, CV_8UC1, CV_16UC1, CV_32FC1})
      {
        // The float image uses 0.5 and the integer types 100, a flat background on which any drawn
        // pixel shows up as a difference.
        cv::Mat received(240, 320, type, cv::Scalar::all(type == CV_32FC1 ? 0.5 : 100));
        const cv::Mat before = received.clone();
        const cv::Mat marked =
          withStatusLine(received, "29.9 fps  latency 3.1 ms  320x240 CV_8UC3  inline");
        EXPECT_EQ(0, cv::norm(received, before, cv::NORM_INF)) << "type " << type;
        EXPECT_NE(received.data, marked.data);
        // The text must change something in rows 0 to 19, and rows 40 to 239 must stay identical.
        // Rows 20 to 39 are not checked, which leaves the exact height of the band open.
        EXPECT_GT(cv::norm(marked.rowRange(0, 20), before.rowRange(0, 20), cv::NORM_INF), 0);
        EXPECT_EQ(0, cv::norm(marked.rowRange(40, 240), before.rowRange(40, 240), cv::NORM_INF));
      }
    // An image lower than the band is covered, not overrun.
    const cv::Mat thin(3, 500, CV_8UC3, cv::Scalar::all(90));
    EXPECT_EQ(thin.size(), withStatusLine(thin, "text").size());
  }

  TEST(ArrivalRate, ArrivalsPerSecondOverTheLastSecond)
  {
    ArrivalRate rate;
    // Arrival times are passed in, so the test needs no sleeping and does not depend on the
    // machine's speed.
    const ArrivalRate::Clock::time_point start{};
    EXPECT_EQ(0.0, rate.perSecond());
    rate.arrived(start);
    // One arrival gives no interval to measure, so the rate is still 0.
    EXPECT_EQ(0.0, rate.perSecond());
    // An arrival every 20 ms is 50 per second; the last one falls at 2 s.
    for (int i = 1; i <= 100; ++i)
      rate.arrived(start + std::chrono::milliseconds(20 * i));
    EXPECT_NEAR(50.0, rate.perSecond(), 1.0);
    // A pause leaves the last two arrivals.
    rate.arrived(start + std::chrono::seconds(10));
    // The arrivals at 2 s and 10 s are 8 s apart: one interval in 8 s is 0.125 per second.
    EXPECT_NEAR(1.0 / 8.0, rate.perSecond(), 0.01);
  }
} // namespace
