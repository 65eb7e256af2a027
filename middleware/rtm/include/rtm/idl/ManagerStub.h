// Types, client stubs and servant skeletons generated from Manager.idl; omniidl
// emits both sides into the one header "Manager.hh".
#ifndef RTM_IDL_MANAGERSTUB_H
#define RTM_IDL_MANAGERSTUB_H

#include "Manager.hh"

#endif // RTM_IDL_MANAGERSTUB_H
