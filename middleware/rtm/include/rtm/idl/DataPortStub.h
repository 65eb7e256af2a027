// Types, client stubs and servant skeletons generated from DataPort.idl; omniidl
// emits both sides into the one header "DataPort.hh".
#ifndef RTM_IDL_DATAPORTSTUB_H
#define RTM_IDL_DATAPORTSTUB_H

#include "DataPort.hh"

#endif // RTM_IDL_DATAPORTSTUB_H
