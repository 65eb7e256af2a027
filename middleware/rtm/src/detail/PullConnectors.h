// The two ends of a pull connection. The OutPort end keeps what the port
// writes in a buffer of its own and serves it through its OutPortCdr
// provider; the InPort end asks that provider for a datum whenever the
// component reads.
#ifndef RTM_DETAIL_PULLCONNECTORS_H
#define RTM_DETAIL_PULLCONNECTORS_H

#include "detail/ConnectorIdentity.h"
#include "detail/OutPortCdrConsumer.h"
#include "detail/OutPortCdrProvider.h"

#include <cstddef>
#include <memory>

namespace RTC
{
  namespace detail
  {
    // The buffer length of an OutPort's pull connection unless its
    // "buffer.length" says otherwise: the provider then hands out the
    // latest datum written, however often it is asked.
    constexpr std::size_t pullBufferLength = 1;

    class OutPortPullConnector : public ConnectorIdentity<OutPortConnector>
    {
    public:
      // Takes over the provider (serving `buffer`); deactivates it when
      // destroyed.
      OutPortPullConnector(ConnectorInfo info, OutPortCdrProvider* provider,
                           std::shared_ptr<CdrBufferBase> buffer);
      ~OutPortPullConnector() override;

      OutPortPullConnector(const OutPortPullConnector&) = delete;
      OutPortPullConnector& operator=(const OutPortPullConnector&) = delete;

      void activate() override {}
      void deactivate() override {}
      // Stores the datum for the peer to get: PORT_OK, or BUFFER_FULL /
      // BUFFER_TIMEOUT under the "do_nothing" / "block" full policies.
      ReturnCode write(const CdrDatum& datum) override;

    private:
      OutPortCdrProvider* m_provider; // owned by the POA; deactivated here
      std::shared_ptr<CdrBufferBase> m_buffer;
    };

    class InPortPullConnector : public ConnectorIdentity<InPortConnector>
    {
    public:
      InPortPullConnector(ConnectorInfo info, std::unique_ptr<OutPortCdrConsumer> consumer,
                          std::shared_ptr<CdrBufferBase> buffer);

      void activate() override {}
      void deactivate() override {}
      // The unread datum fetchNew() stored in the port's shared buffer,
      // if there is one; otherwise one datum from the sender
      // (OutPortCdrConsumer::get).
      ReturnCode read(CdrDatum& datum) override;
      // The port's shared buffer.
      CdrBufferBase* getBuffer() override { return m_buffer.get(); }

      // Asks the sender for its datum and stores it in the shared buffer
      // when it differs from the one this connection took last. A sender
      // hands out its latest datum again and again, so this is how a
      // reader tells that something new was written. The answer of the
      // get (OutPortCdrConsumer::get).
      ReturnCode fetchNew();

    private:
      // Whether datum holds the same octets as the one taken last.
      bool takenBefore(const CdrDatum& datum) const;

      std::unique_ptr<OutPortCdrConsumer> m_consumer;
      std::shared_ptr<CdrBufferBase> m_buffer;
      CdrDatum m_lastTaken;
    };
  } // namespace detail
} // namespace RTC

#endif // RTM_DETAIL_PULLCONNECTORS_H
