// Types, client stubs and servant skeletons generated from OpenRTM.idl; omniidl
// emits both sides into the one header "OpenRTM.hh".
#ifndef RTM_IDL_OPENRTMSTUB_H
#define RTM_IDL_OPENRTMSTUB_H

#include "OpenRTM.hh"

#endif // RTM_IDL_OPENRTMSTUB_H
