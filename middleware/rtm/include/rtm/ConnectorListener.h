// Listeners a component attaches to its data ports: data listeners see
// each datum at a step of its way through a connection (as the CDR octets,
// or decoded by ConnectorDataListenerT), connector listeners see the
// connection events. A port notifies the listeners of a type in the order
// they were added, from the thread the event happens in. ON_CONNECT and
// ON_DISCONNECT run while the port holds its connection lock: a listener
// must not connect, disconnect or list the port's connections.
#ifndef RTM_CONNECTORLISTENER_H
#define RTM_CONNECTORLISTENER_H

#include <rtm/ConnectorBase.h>

#include <omniORB4/CORBA.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace RTC
{
  enum ConnectorDataListenerType
  {
    ON_BUFFER_WRITE = 0,
    ON_BUFFER_FULL,
    ON_BUFFER_WRITE_TIMEOUT,
    ON_BUFFER_OVERWRITE,
    ON_BUFFER_READ,
    ON_SEND,
    ON_RECEIVED,
    ON_RECEIVER_FULL,
    ON_RECEIVER_TIMEOUT,
    ON_RECEIVER_ERROR,
    CONNECTOR_DATA_LISTENER_NUM
  };

  enum ConnectorListenerType
  {
    ON_BUFFER_EMPTY = 0,
    ON_BUFFER_READ_TIMEOUT,
    ON_SENDER_EMPTY,
    ON_SENDER_TIMEOUT,
    ON_SENDER_ERROR,
    ON_CONNECT,
    ON_DISCONNECT,
    CONNECTOR_LISTENER_NUM
  };

  class ConnectorDataListener
  {
  public:
    // The enumerator's name, "ON_BUFFER_WRITE" …; "" out of range.
    static const char* toString(ConnectorDataListenerType type);

    virtual ~ConnectorDataListener();
    // data holds the datum's CDR octets from its first octet, in the
    // connection's byte order.
    virtual void operator()(const ConnectorInfo& info, const cdrMemoryStream& data) = 0;
  };

  // A data listener that receives the datum decoded as DataType; a datum
  // that does not decode is not passed on.
  template <class DataType>
  class ConnectorDataListenerT : public ConnectorDataListener
  {
  public:
    ~ConnectorDataListenerT() override {}

    void operator()(const ConnectorInfo& info, const cdrMemoryStream& cdrdata) override
    {
      cdrMemoryStream cdr(cdrdata, true);
      cdr.rewindInputPtr();
      DataType data;
      try
        {
          data <<= cdr;
        }
      catch (const CORBA::SystemException&)
        {
          return;
        }
      this->operator()(info, data);
    }

    virtual void operator()(const ConnectorInfo& info, const DataType& data) = 0;
  };

  class ConnectorListener
  {
  public:
    // The enumerator's name, "ON_CONNECT" …; "" out of range.
    static const char* toString(ConnectorListenerType type);

    virtual ~ConnectorListener();
    virtual void operator()(const ConnectorInfo& info) = 0;
  };

  // The listeners of one type. Listeners added with autoclean are deleted
  // by the holder (when removed, or with the holder). Notification holds
  // the holder's lock, so a listener is never removed while it runs; a
  // listener must not add or remove listeners of its own type.
  template <class Listener>
  class ListenerHolder
  {
  public:
    ListenerHolder() {}
    ListenerHolder(const ListenerHolder&) = delete;
    ListenerHolder& operator=(const ListenerHolder&) = delete;
    ~ListenerHolder();

    void addListener(Listener* listener, bool autoclean);
    void removeListener(Listener* listener);
    bool empty() const;

    // Calls every listener; one that throws is logged and the others
    // still run.
    template <class... Args>
    void notify(const Args&... args);

  private:
    typedef std::pair<Listener*, bool> Entry; // listener, autoclean

    mutable std::mutex m_mutex;
    std::vector<Entry> m_listeners;
  };

  typedef ListenerHolder<ConnectorDataListener> ConnectorDataListenerHolder;
  typedef ListenerHolder<ConnectorListener> ConnectorListenerHolder;

  extern template class ListenerHolder<ConnectorDataListener>;
  extern template class ListenerHolder<ConnectorListener>;

  // Every listener of one port, by type.
  class ConnectorListeners
  {
  public:
    ConnectorDataListenerHolder connectorData_[CONNECTOR_DATA_LISTENER_NUM];
    ConnectorListenerHolder connector_[CONNECTOR_LISTENER_NUM];

    // False, and nothing added, for a type out of range.
    bool addDataListener(ConnectorDataListenerType type, ConnectorDataListener* listener,
                         bool autoclean);
    bool removeDataListener(ConnectorDataListenerType type, ConnectorDataListener* listener);
    bool addListener(ConnectorListenerType type, ConnectorListener* listener, bool autoclean);
    bool removeListener(ConnectorListenerType type, ConnectorListener* listener);

    // The datum's octets as a stream, given to the data listeners of that
    // type (none made when there are none).
    void notifyData(ConnectorDataListenerType type, const ConnectorInfo& info,
                    const CORBA::Octet* octets, std::size_t size, bool littleEndian);
    void notify(ConnectorListenerType type, const ConnectorInfo& info);
  };

  // The listener registration both data port bases offer. A listener added
  // with autoclean is deleted by the port. An unknown type is ignored.
  class DataPortListeners
  {
  public:
    void addConnectorDataListener(ConnectorDataListenerType type, ConnectorDataListener* listener,
                                  bool autoclean = true);
    void removeConnectorDataListener(ConnectorDataListenerType type,
                                     ConnectorDataListener* listener);
    void addConnectorListener(ConnectorListenerType type, ConnectorListener* listener,
                              bool autoclean = true);
    void removeConnectorListener(ConnectorListenerType type, ConnectorListener* listener);

  protected:
    DataPortListeners();
    ~DataPortListeners();

    // Shared with the port's connections, which may still be delivering
    // a datum while the port goes away.
    std::shared_ptr<ConnectorListeners> m_listeners;
  };
} // namespace RTC

#endif // RTM_CONNECTORLISTENER_H
