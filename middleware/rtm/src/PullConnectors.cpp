/*
 * Moves data over pull connections: the sending side writes into a buffer, and the receiving side
 * asks its consumer for data. What fetchNew() got early waits in the receiver's buffer, and read()
 * drains that before it asks the consumer again. Both paths record the latest datum in
 * m_lastTaken.
 */
#include "detail/PullConnectors.h"

#include "detail/BufferResults.h"

#include <cstring>

namespace RTC
{
  namespace detail
  {
    OutPortPullConnector::OutPortPullConnector(ConnectorInfo info, OutPortCdrProvider* provider,
                                               std::shared_ptr<CdrBufferBase> buffer)
      : ConnectorIdentity(std::move(info)), m_provider(provider), m_buffer(std::move(buffer))
    {
    }

    OutPortPullConnector::~OutPortPullConnector()
    {
      m_provider->deactivate();
    }

    OutPortConnector::ReturnCode OutPortPullConnector::write(const CdrDatum& datum)
    {
      return toDataPortStatus(m_buffer->write(datum));
    }

    InPortPullConnector::InPortPullConnector(ConnectorInfo info,
                                             std::unique_ptr<OutPortCdrConsumer> consumer,
                                             std::shared_ptr<CdrBufferBase> buffer)
      : ConnectorIdentity(std::move(info)), m_consumer(std::move(consumer)),
        m_buffer(std::move(buffer))
    {
    }

    InPortConnector::ReturnCode InPortPullConnector::read(CdrDatum& datum)
    {
      if (!m_buffer->empty())
        return toDataPortStatus(m_buffer->read(datum));
      const ReturnCode status = m_consumer->get(datum);
      // Remembered here too, so that a later fetchNew() does not buffer the datum that read() has
      // just delivered.
      if (status == PORT_OK)
        m_lastTaken = datum;
      return status;
    }

    InPortConnector::ReturnCode InPortPullConnector::fetchNew()
    {
      CdrDatum datum;
      const ReturnCode status = m_consumer->get(datum);
      if (status == PORT_OK && !takenBefore(datum))
        {
          m_lastTaken = datum;
          m_buffer->write(datum);
        }
      // A repeated datum is not buffered but still reports PORT_OK.
      return status;
    }

    bool InPortPullConnector::takenBefore(const CdrDatum& datum) const
    {
      // Until a first datum was taken data is null and nothing counts as taken; after that the
      // bytes decide.
      return m_lastTaken.data && datum.size() == m_lastTaken.size() &&
             std::memcmp(datum.octets(), m_lastTaken.octets(), datum.size()) == 0;
    }
  } // namespace detail
} // namespace RTC
