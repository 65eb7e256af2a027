// Types, client stubs and servant skeletons generated from RTC.idl; omniidl
// emits both sides into the one header "RTC.hh".
#ifndef RTM_IDL_RTCSTUB_H
#define RTM_IDL_RTCSTUB_H

#include "RTC.hh"

#endif // RTM_IDL_RTCSTUB_H
