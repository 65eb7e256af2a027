// The stepwise service's types as peers see them: repository ids (the
// file's own declarations under "omg.org", the included RTC::Time without a
// prefix), names and order inside the TypeCodes, and enumerator values
// beyond the last one refused on the wire.
#include "StepwiseExecutionContext.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  // Only for struct and enum TypeCodes, since other kinds such as sequences raise BadKind on
  // member_count(). Index order is declaration order, so comparing the whole vector checks count,
  // names and order at once.
  std::vector<std::string> memberNames(CORBA::TypeCode_ptr tc)
  {
    std::vector<std::string> names;
    for (CORBA::ULong i = 0; i < tc->member_count(); ++i)
      names.push_back(tc->member_name(i));
    return names;
  }

  TEST(StepwiseIdl, RepositoryIdsCarryTheRtcPrefix)
  {
    struct Row
    {
      CORBA::TypeCode_ptr tc;
      const char* id;
    };
    const std::vector<Row> rows = {
      {RTC::_tc_StepwiseStatus, "IDL:omg.org/RTC/StepwiseStatus:1.0"},
      {RTC::_tc_StepwiseCompExecStatus, "IDL:omg.org/RTC/StepwiseCompExecStatus:1.0"},
      {RTC::_tc_StepwiseCompExecInfo, "IDL:omg.org/RTC/StepwiseCompExecInfo:1.0"},
      {RTC::_tc_StepwiseCompExecInfoList, "IDL:omg.org/RTC/StepwiseCompExecInfoList:1.0"},
      {RTC::_tc_StepwiseSystemExecInfo, "IDL:omg.org/RTC/StepwiseSystemExecInfo:1.0"},
      {RTC::_tc_TargetCompList, "IDL:omg.org/RTC/TargetCompList:1.0"},
      {RTC::_tc_StepwiseExecutionContextService,
       "IDL:omg.org/RTC/StepwiseExecutionContextService:1.0"},
    };
    for (const Row& row : rows)
      EXPECT_STREQ(row.id, row.tc->id());
    // The id constant omniORB keeps in the interface class is separate from the TypeCode's, so it
    // is checked on its own.
    EXPECT_STREQ("IDL:omg.org/RTC/StepwiseExecutionContextService:1.0",
                 RTC::StepwiseExecutionContextService::_PD_repoId);
    // The included time type keeps its own, unprefixed id.
    EXPECT_STREQ("IDL:RTC/Time:1.0", RTC::_tc_StepwiseCompExecInfo->member_type(2)->id());
  }

  TEST(StepwiseIdl, TypeCodesNameEveryMemberInDeclarationOrder)
  {
    typedef std::vector<std::string> Names;
    EXPECT_EQ((Names{"NOT_MASTER", "WAITING_ALL_ACTIVATED", "ALL_ACTIVATED", "PAUSING"}),
              memberNames(RTC::_tc_StepwiseStatus));
    EXPECT_EQ((Names{"READY_TO_EXEC", "EXECUTING", "WAITING_DATA", "FINISHED_EXEC", "FINALIZED"}),
              memberNames(RTC::_tc_StepwiseCompExecStatus));
    EXPECT_EQ((Names{"name", "status", "grosTime", "netTime"}),
              memberNames(RTC::_tc_StepwiseCompExecInfo));
    EXPECT_EQ((Names{"execcount", "compExecInfo"}), memberNames(RTC::_tc_StepwiseSystemExecInfo));
    EXPECT_EQ(CORBA::tk_double, RTC::_tc_StepwiseSystemExecInfo->member_type(0)->kind());
    // The member refers to the named list type. An anonymous sequence would have no repository id
    // to return.
    EXPECT_STREQ("IDL:omg.org/RTC/StepwiseCompExecInfoList:1.0",
                 RTC::_tc_StepwiseSystemExecInfo->member_type(1)->id());
  }

  TEST(StepwiseIdl, EnumeratorsBeyondTheLastAreRefused)
  {
    struct Row
    {
      // Ordinal of the highest enumerator, counted from 0: StepwiseStatus has four names, so 3,
      // and StepwiseCompExecStatus has five, so 4.
      CORBA::ULong last;
      // The signature hides the enum type, so one loop serves all rows. The lambdas capture
      // nothing and therefore convert to a plain function pointer.
      void (*decode)(cdrStream&);
    };
    const std::vector<Row> rows = {
      {3,
       [](cdrStream& in) {
         RTC::StepwiseStatus value;
         value <<= in;
       }},
      {4,
       [](cdrStream& in) {
         RTC::StepwiseCompExecStatus value;
         value <<= in;
       }},
      {3,
       [](cdrStream& in) {
         RTC::LifeCycleState value;
         value <<= in;
       }},
    };
    for (const Row& row : rows)
      {
        SCOPED_TRACE(row.last);
        cdrMemoryStream valid;
        // CDR carries an enum as an unsigned long, so writing the bare number yields the same
        // bytes as a real enumerator, and also allows values no enumerator has.
        row.last >>= valid;
        EXPECT_NO_THROW(row.decode(valid));
        // A fresh stream, so that the read starts at the bad value. For StepwiseStatus it holds 4,
        // one past PAUSING, which must raise MARSHAL rather than become an unnamed enum value.
        cdrMemoryStream beyond;
        (row.last + 1) >>= beyond;
        EXPECT_THROW(row.decode(beyond), CORBA::MARSHAL);
      }
  }
} // namespace
