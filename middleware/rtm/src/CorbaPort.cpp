/*
 * Implements a port for CORBA service interfaces on top of PortBase, marking its type in the
 * port's properties and taking the servant down on destruction.
 */
#include <rtm/CorbaPort.h>

#include "detail/DataPortKeys.h"

namespace RTC
{
  CorbaPort::CorbaPort(const char* name) : PortBase(name)
  {
    addProperty(detail::key::portType, detail::value::corbaPort);
  }

  CorbaPort::~CorbaPort()
  {
    deactivateServant();
  }

  void CorbaPort::activateInterfaces() {}
  void CorbaPort::deactivateInterfaces() {}

  ReturnCode_t CorbaPort::publishInterfaces(ConnectorProfile& /*connector_profile*/)
  {
    return _publishInterfaces();
  }

  // Accepts any profile; this class connects no interfaces here.
  ReturnCode_t CorbaPort::subscribeInterfaces(const ConnectorProfile& /*connector_profile*/)
  {
    return RTC_OK;
  }

  void CorbaPort::unsubscribeInterfaces(const ConnectorProfile& /*connector_profile*/) {}
} // namespace RTC
