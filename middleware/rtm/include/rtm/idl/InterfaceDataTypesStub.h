// Types, client stubs and servant skeletons generated from InterfaceDataTypes.idl; omniidl
// emits both sides into the one header "InterfaceDataTypes.hh".
#ifndef RTM_IDL_INTERFACEDATATYPESSTUB_H
#define RTM_IDL_INTERFACEDATATYPESSTUB_H

#include "InterfaceDataTypes.hh"

#endif // RTM_IDL_INTERFACEDATATYPESSTUB_H
