/*
 * Translates between the CORBA types used on the wire and the tool's own text. One group of
 * functions turns enum values into names for output and messages; stringProperties and toNVList
 * convert property lists in the two directions. All of them work on their arguments alone and make
 * no remote call.
 */
#include "detail/WireText.h"

namespace rtctl
{
  namespace detail
  {

    std::string returnCodeName(RTC::ReturnCode_t code)
    {
      switch (code)
        {
        case RTC::RTC_OK:
          return "RTC_OK";
        case RTC::RTC_ERROR:
          return "RTC_ERROR";
        case RTC::BAD_PARAMETER:
          return "BAD_PARAMETER";
        case RTC::UNSUPPORTED:
          return "UNSUPPORTED";
        case RTC::OUT_OF_RESOURCES:
          return "OUT_OF_RESOURCES";
        case RTC::PRECONDITION_NOT_MET:
          return "PRECONDITION_NOT_MET";
        default:
          // A value without a name keeps its number, so 42 would read "return code 42".
          return "return code " + std::to_string(static_cast<int>(code));
        }
    }

    // Gives the state as a plain word, while lifeCycleStateId gives the IDL constant's name, as
    // used in the messages of act, deact and reset.
    std::string lifeCycleStateName(RTC::LifeCycleState state)
    {
      switch (state)
        {
        case RTC::CREATED_STATE:
          return "Created";
        case RTC::INACTIVE_STATE:
          return "Inactive";
        case RTC::ACTIVE_STATE:
          return "Active";
        case RTC::ERROR_STATE:
          return "Error";
        default:
          return "Unknown";
        }
    }

    std::string lifeCycleStateId(RTC::LifeCycleState state)
    {
      switch (state)
        {
        case RTC::CREATED_STATE:
          return "CREATED_STATE";
        case RTC::INACTIVE_STATE:
          return "INACTIVE_STATE";
        case RTC::ACTIVE_STATE:
          return "ACTIVE_STATE";
        case RTC::ERROR_STATE:
          return "ERROR_STATE";
        default:
          // Unlike lifeCycleStateName, which falls back to "Unknown", this keeps the number of an
          // unnamed state.
          return "state " + std::to_string(static_cast<int>(state));
        }
    }

    std::string executionKindName(RTC::ExecutionKind kind)
    {
      switch (kind)
        {
        case RTC::PERIODIC:
          return "PERIODIC";
        case RTC::EVENT_DRIVEN:
          return "EVENT_DRIVEN";
        case RTC::OTHER:
          return "OTHER";
        default:
          return "UNKNOWN";
        }
    }

    // Keeps the order and any duplicate names, but the result can be shorter than the list. Given
    // a = "1" and b = the long 2, only the pair a, "1" comes back.
    PropertyList stringProperties(const SDOPackage::NVList& list)
    {
      PropertyList properties;
      for (CORBA::ULong i = 0; i < list.length(); ++i)
        {
          const char* value = nullptr;
          // Extraction fails when the Any holds something other than a string, and the entry is
          // skipped. On success the Any still owns the characters; emplace_back copies them, so
          // the result does not depend on the list.
          if (list[i].value >>= value)
            properties.emplace_back(list[i].name.in(), value);
        }
      return properties;
    }

    SDOPackage::NVList toNVList(const PropertyList& properties)
    {
      SDOPackage::NVList list;
      // The length is set first because assigning to an element beyond it is not allowed.
      list.length(static_cast<CORBA::ULong>(properties.size()));
      for (CORBA::ULong i = 0; i < list.length(); ++i)
        {
          // Assigning a const char* and inserting one into an Any both copy the text, so the list
          // stays valid after properties is gone. Each value goes in as a string, which
          // stringProperties can read back.
          list[i].name = properties[i].first.c_str();
          list[i].value <<= properties[i].second.c_str();
        }
      return list;
    }

  } // namespace detail
} // namespace rtctl
