/*
 * Sorts a system exception by its type alone: _downcast yields null for a type that does not
 * match, and minor code and completion status play no part.
 */
#include <corba_support/PeerFailure.h>

namespace corba_support
{
  PeerFailure classifyFailure(const CORBA::SystemException& failure)
  {
    if (CORBA::OBJECT_NOT_EXIST::_downcast(&failure) != nullptr ||
        CORBA::TRANSIENT::_downcast(&failure) != nullptr ||
        CORBA::COMM_FAILURE::_downcast(&failure) != nullptr ||
        CORBA::INV_OBJREF::_downcast(&failure) != nullptr)
      {
        return PeerFailure::Gone;
      }
    if (CORBA::TIMEOUT::_downcast(&failure) != nullptr)
      {
        return PeerFailure::Busy;
      }
    return PeerFailure::Other;
  }
} // namespace corba_support
