// What a CORBA system exception raised by a remote call says about the peer
// that was called. Every part of the product that must tell a peer that has
// gone from one that is only slow or that refused the call asks here, so
// that a reference is given up for the same reasons everywhere.
#ifndef CORBA_SUPPORT_PEERFAILURE_H
#define CORBA_SUPPORT_PEERFAILURE_H

#include <omniORB4/CORBA.h>

namespace corba_support
{
  enum class PeerFailure
  {
    // No object answers under the reference any more: it left its POA
    // (OBJECT_NOT_EXIST), nothing listens where it lived (TRANSIENT), the
    // connection broke (COMM_FAILURE), or the reference names no object
    // (INV_OBJREF). Calling again will not help.
    Gone,
    // The peer may still exist but did not answer within the call's bound
    // (TIMEOUT): a stopped or overloaded process.
    Busy,
    // The call reached the peer and failed there (BAD_PARAM, MARSHAL, ...).
    Other
  };

  PeerFailure classifyFailure(const CORBA::SystemException& failure);
} // namespace corba_support

#endif // CORBA_SUPPORT_PEERFAILURE_H
