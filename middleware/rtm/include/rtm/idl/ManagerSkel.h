// Types, client stubs and servant skeletons generated from Manager.idl; omniidl
// emits both sides into the one header "Manager.hh".
#ifndef RTM_IDL_MANAGERSKEL_H
#define RTM_IDL_MANAGERSKEL_H

#include "Manager.hh"

#endif // RTM_IDL_MANAGERSKEL_H
