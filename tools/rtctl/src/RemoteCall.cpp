/*
 * Splits CORBA system exceptions into failures to reach a peer and failures of the call itself.
 * The error text for the user and the liveness test in answers() both use
 * isCommunicationFailure(), so they agree on what counts as unreachable.
 */
#include "detail/RemoteCall.h"

#include <corba_support/PeerFailure.h>

#include <omniORB4/minorCode.h>

#include "detail/MessageLimit.h"

namespace rtctl
{
  namespace detail
  {

    bool isCommunicationFailure(const CORBA::SystemException& failure)
    {
      return corba_support::classifyFailure(failure) != corba_support::PeerFailure::Other;
    }

    std::string describeFailure(const std::string& target, const char* operation,
                                const CORBA::SystemException& failure)
    {
      const std::string name = failure._name();
      if (isCommunicationFailure(failure))
        return "cannot reach " + target + ": " + name;
      // A minor code has a meaning within its exception type, so the type is checked before the
      // number.
      if (CORBA::MARSHAL::_downcast(&failure) &&
          failure.minor() == omni::MARSHAL_MessageSizeExceedLimitOnClient)
        return std::string(operation) + " on " + target + " failed: " + name + " (" +
               messageLimitHint() + ")";
      return std::string(operation) + " on " + target + " failed: " + name;
    }

    bool answers(CORBA::Object_ptr object)
    {
      if (CORBA::is_nil(object))
        return false;
      try
        {
          return !object->_non_existent();
        }
      catch (const CORBA::SystemException& failure)
        {
          // Any other system exception counts as an answer, so a peer that merely refuses the
          // question is treated as alive.
          return !isCommunicationFailure(failure);
        }
    }

  } // namespace detail
} // namespace rtctl
