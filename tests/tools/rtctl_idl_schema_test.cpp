// The IDL a recording stores for each data type it can meet.
#include <gtest/gtest.h>

#include <regex>

#include "rtctl/IdlSchema.h"

namespace
{

  TEST(IdlSchema, EveryStandardTypeAndTheImageTypeHaveTheirDefinition)
  {
    const struct
    {
      const char* dataType;
      const char* name;
      // A file the schema must hold besides the standard types.
      const char* alsoFrom;
    } cases[] = {
      {"IDL:RTC/TimedLong:1.0", "RTC::TimedLong", nullptr},
      {"IDL:RTC/TimedDoubleSeq:1.0", "RTC::TimedDoubleSeq", nullptr},
      {"IDL:RTC/TimedString:1.0", "RTC::TimedString", nullptr},
      {"IDL:RTC/TimedWString:1.0", "RTC::TimedWString", nullptr},
      {"IDL:RTC/TimedBooleanSeq:1.0", "RTC::TimedBooleanSeq", nullptr},
      {"TimedOctet", "RTC::TimedOctet", nullptr},
      {"IDL:RTC/Timed_cvMat:1.0", "RTC::Timed_cvMat", "struct cvMat"},
      {"IDL:RTC/TimedPoint2D:1.0", "RTC::TimedPoint2D", "struct Point2D"},
      {"IDL:RTC/TimedPose3D:1.0", "RTC::TimedPose3D", "struct Pose3D"},
    };
    for (const auto& c : cases)
      {
        SCOPED_TRACE(c.dataType);
        const boost::optional<rtctl::IdlSchema> schema = rtctl::idlSchemaOf(c.dataType);
        ASSERT_TRUE(schema);
        EXPECT_EQ(c.name, schema->name);
        const std::string shortName = std::string(c.name).substr(5);
        EXPECT_TRUE(std::regex_search(schema->text, std::regex("struct " + shortName + "\\b")));
        // What every type is built from, and nothing a reader cannot parse.
        EXPECT_NE(std::string::npos, schema->text.find("struct Time\n"));
        EXPECT_EQ(std::string::npos, schema->text.find("#include")) << "no preprocessor lines";
        if (c.alsoFrom)
          {
            EXPECT_NE(std::string::npos, schema->text.find(c.alsoFrom));
          }
      }
    for (const char* unknown : {"IDL:Other/Thing:1.0", "IDL:RTC/NoSuchType:1.0", ""})
      EXPECT_FALSE(rtctl::idlSchemaOf(unknown)) << unknown;
  }

} // namespace
