/*
 * Connects a push provider to the reading side: the provider writes to the buffer, and read()
 * takes from that same buffer and translates the result.
 */
#include "detail/InPortPushConnector.h"

#include "detail/BufferResults.h"

namespace RTC
{
  namespace detail
  {
    InPortPushConnector::InPortPushConnector(ConnectorInfo info, InPortCdrProvider* provider,
                                             std::shared_ptr<CdrBufferBase> buffer)
      : ConnectorIdentity(std::move(info)), m_provider(provider), m_buffer(std::move(buffer))
    {
    }

    InPortPushConnector::~InPortPushConnector()
    {
      // Ends remote delivery; the provider is not deleted here.
      m_provider->deactivate();
    }

    InPortConnector::ReturnCode InPortPushConnector::read(CdrDatum& datum)
    {
      return toDataPortStatus(m_buffer->read(datum));
    }
  } // namespace detail
} // namespace RTC
