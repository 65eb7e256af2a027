// Types, client stubs and servant skeletons generated from SDOPackage.idl; omniidl
// emits both sides into the one header "SDOPackage.hh".
#ifndef RTM_IDL_SDOPACKAGESKEL_H
#define RTM_IDL_SDOPACKAGESKEL_H

#include "SDOPackage.hh"

#endif // RTM_IDL_SDOPACKAGESKEL_H
