#ifndef RTCTL_DETAIL_WIRETEXT_H
#define RTCTL_DETAIL_WIRETEXT_H

#include "RTC.hh"

#include <string>

#include "rtctl/PortProperties.h"

namespace rtctl
{
  namespace detail
  {

    std::string returnCodeName(RTC::ReturnCode_t code);        // "RTC_OK", ...
    std::string lifeCycleStateName(RTC::LifeCycleState state); // "Inactive", ...
    std::string lifeCycleStateId(RTC::LifeCycleState state);   // "INACTIVE_STATE", ...
    std::string executionKindName(RTC::ExecutionKind kind);    // "PERIODIC", ...

    // The entries of an NVList whose values are strings, in order; others
    // (object references, data values) are left out.
    PropertyList stringProperties(const SDOPackage::NVList& list);
    // Each value as a string in an any.
    SDOPackage::NVList toNVList(const PropertyList& properties);

  } // namespace detail
} // namespace rtctl

#endif // RTCTL_DETAIL_WIRETEXT_H
