// The base every middleware header builds on: the ORB, the generated
// middleware types and interfaces, and RTC::Properties.
#ifndef RTM_RTC_H
#define RTM_RTC_H

#include <omniORB4/CORBA.h>

#include <coil/Properties.h>
#include <rtm/idl/OpenRTMSkel.h>

namespace RTC
{
typedef coil::Properties Properties;
}

#endif // RTM_RTC_H
