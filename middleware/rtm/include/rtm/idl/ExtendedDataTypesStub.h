// Types, client stubs and servant skeletons generated from ExtendedDataTypes.idl; omniidl
// emits both sides into the one header "ExtendedDataTypes.hh".
#ifndef RTM_IDL_EXTENDEDDATATYPESSTUB_H
#define RTM_IDL_EXTENDEDDATATYPESSTUB_H

#include "ExtendedDataTypes.hh"

#endif // RTM_IDL_EXTENDEDDATATYPESSTUB_H
