#include "detail/InPortPushConnector.h"

namespace RTC
{
  namespace detail
  {
    InPortPushConnector::InPortPushConnector(ConnectorInfo info,
                                             InPortCdrProvider* provider,
                                             std::shared_ptr<CdrBufferBase> buffer)
      : m_info(std::move(info)), m_provider(provider), m_buffer(std::move(buffer))
    {
    }

    InPortPushConnector::~InPortPushConnector()
    {
      m_provider->deactivate();
    }

    InPortConnector::ReturnCode InPortPushConnector::read(CdrDatum& datum)
    {
      switch (m_buffer->read(datum))
        {
        case BufferStatus::BUFFER_OK:
          return PORT_OK;
        case BufferStatus::BUFFER_EMPTY:
          return BUFFER_EMPTY;
        case BufferStatus::TIMEOUT:
          return BUFFER_TIMEOUT;
        default:
          return PORT_ERROR;
        }
    }
  } // namespace detail
} // namespace RTC
