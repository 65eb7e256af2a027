/*
 * Keeps the listeners for connector events, one ListenerHolder per event type, and calls them when
 * an event is notified. DataPortListeners forwards registrations to a shared ConnectorListeners,
 * which picks the holder by type; notifyData and notify reach the same holders. A holder keeps its
 * mutex locked while its listeners run, so a listener must not add, remove or notify on the holder
 * that is calling it. A listener added with autoclean belongs to the holder, which deletes it.
 */
#include <rtm/ConnectorListener.h>

#include <rtm/CaughtException.h>
#include <rtm/SystemLogger.h>

#include <algorithm>

namespace RTC
{
  namespace
  {
    // An index without a name gives an empty string instead of reading past the table. The tables
    // in the toString methods must stay in the order of their enums.
    template <std::size_t N>
    const char* nameOf(const char* const (&names)[N], int index)
    {
      return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "";
    }

    // Returns false for a type outside the array; the listener is then not taken over, autoclean
    // or not.
    template <class Listener, std::size_t N>
    bool addTo(ListenerHolder<Listener> (&holders)[N], int type, Listener* listener, bool autoclean)
    {
      if (type < 0 || static_cast<std::size_t>(type) >= N)
        return false;
      holders[type].addListener(listener, autoclean);
      return true;
    }

    template <class Listener, std::size_t N>
    bool removeFrom(ListenerHolder<Listener> (&holders)[N], int type, Listener* listener)
    {
      if (type < 0 || static_cast<std::size_t>(type) >= N)
        return false;
      holders[type].removeListener(listener);
      return true;
    }
  } // namespace

  const char* ConnectorDataListener::toString(ConnectorDataListenerType type)
  {
    static const char* const names[] = {
      "ON_BUFFER_WRITE",     "ON_BUFFER_FULL",   "ON_BUFFER_WRITE_TIMEOUT",
      "ON_BUFFER_OVERWRITE", "ON_BUFFER_READ",   "ON_SEND",
      "ON_RECEIVED",         "ON_RECEIVER_FULL", "ON_RECEIVER_TIMEOUT",
      "ON_RECEIVER_ERROR"};
    return nameOf(names, type);
  }

  ConnectorDataListener::~ConnectorDataListener() {}

  const char* ConnectorListener::toString(ConnectorListenerType type)
  {
    static const char* const names[] = {"ON_BUFFER_EMPTY", "ON_BUFFER_READ_TIMEOUT",
                                        "ON_SENDER_EMPTY", "ON_SENDER_TIMEOUT",
                                        "ON_SENDER_ERROR", "ON_CONNECT",
                                        "ON_DISCONNECT"};
    return nameOf(names, type);
  }

  ConnectorListener::~ConnectorListener() {}

  // Takes no lock: by now no other thread may be using the holder.
  template <class Listener>
  ListenerHolder<Listener>::~ListenerHolder()
  {
    for (const Entry& entry : m_listeners)
      if (entry.second)
        delete entry.first;
  }

  // Null is ignored. Duplicates are not merged, so a listener added twice is called twice for one
  // event.
  template <class Listener>
  void ListenerHolder<Listener>::addListener(Listener* listener, bool autoclean)
  {
    if (listener == nullptr)
      return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.emplace_back(listener, autoclean);
  }

  // Drops the first entry with this pointer. Waiting for the lock also waits for a notify in
  // progress, so the listener is not deleted during a call from this holder.
  template <class Listener>
  void ListenerHolder<Listener>::removeListener(Listener* listener)
  {
    Entry removed(nullptr, false);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
                                [&](const Entry& entry) { return entry.first == listener; });
      if (found == m_listeners.end())
        return;
      removed = *found;
      m_listeners.erase(found);
    }
    // Deleted after the lock is released, so that a destructor that calls the holder does not
    // block on it.
    if (removed.second)
      delete removed.first;
  }

  template <class Listener>
  bool ListenerHolder<Listener>::empty() const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listeners.empty();
  }

  template <class Listener>
  template <class... Args>
  void ListenerHolder<Listener>::notify(const Args&... args)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& entry : m_listeners)
      {
        // Caught per listener, so that one that throws does not keep the rest from being called.
        try
          {
            (*entry.first)(args...);
          }
        catch (...)
          {
            Logger rtclog("ConnectorListener");
            RTC_ERROR(("a connector listener raised %s; the data and the other listeners "
                       "go on",
                       caughtExceptionText().c_str()));
          }
      }
  }

  // The template bodies are in this source file, so the holders used elsewhere have to be
  // instantiated here. notify is a template of its own, which instantiating the class does not
  // cover; a new list of argument types needs its own line.
  template class ListenerHolder<ConnectorDataListener>;
  template class ListenerHolder<ConnectorListener>;
  template void ListenerHolder<ConnectorDataListener>::notify(const ConnectorInfo&,
                                                              const cdrMemoryStream&);
  template void ListenerHolder<ConnectorListener>::notify(const ConnectorInfo&);

  bool ConnectorListeners::addDataListener(ConnectorDataListenerType type,
                                           ConnectorDataListener* listener, bool autoclean)
  {
    return addTo(connectorData_, type, listener, autoclean);
  }

  bool ConnectorListeners::removeDataListener(ConnectorDataListenerType type,
                                              ConnectorDataListener* listener)
  {
    return removeFrom(connectorData_, type, listener);
  }

  bool ConnectorListeners::addListener(ConnectorListenerType type, ConnectorListener* listener,
                                       bool autoclean)
  {
    return addTo(connector_, type, listener, autoclean);
  }

  bool ConnectorListeners::removeListener(ConnectorListenerType type, ConnectorListener* listener)
  {
    return removeFrom(connector_, type, listener);
  }

  void ConnectorListeners::notifyData(ConnectorDataListenerType type, const ConnectorInfo& info,
                                      const CORBA::Octet* octets, std::size_t size,
                                      bool littleEndian)
  {
    ConnectorDataListenerHolder& holder = connectorData_[type];
    // Spares the copy of the datum when nobody listens. The lock is released again after the
    // check, so a listener added just afterwards misses this datum.
    if (holder.empty())
      return;
    // A stream of its own, so that bufPtr() and bufSize() give the datum.
    cdrMemoryStream cdr(static_cast<CORBA::ULong>(size));
    // Tells the stream the byte order of the datum, so that a listener reading multi-byte values
    // gets them swapped where the host's order differs. The octets themselves are copied
    // unchanged.
    cdr.setByteSwapFlag(littleEndian);
    cdr.put_octet_array(octets, static_cast<int>(size));
    const cdrMemoryStream& data = cdr;
    holder.notify(info, data);
  }

  void ConnectorListeners::notify(ConnectorListenerType type, const ConnectorInfo& info)
  {
    connector_[type].notify(info);
  }

  // Ownership is shared, so the listeners live on while another owner holds a copy of the pointer.
  DataPortListeners::DataPortListeners() : m_listeners(std::make_shared<ConnectorListeners>()) {}

  DataPortListeners::~DataPortListeners() {}

  void DataPortListeners::addConnectorDataListener(ConnectorDataListenerType type,
                                                   ConnectorDataListener* listener, bool autoclean)
  {
    m_listeners->addDataListener(type, listener, autoclean);
  }

  void DataPortListeners::removeConnectorDataListener(ConnectorDataListenerType type,
                                                      ConnectorDataListener* listener)
  {
    m_listeners->removeDataListener(type, listener);
  }

  void DataPortListeners::addConnectorListener(ConnectorListenerType type,
                                               ConnectorListener* listener, bool autoclean)
  {
    m_listeners->addListener(type, listener, autoclean);
  }

  void DataPortListeners::removeConnectorListener(ConnectorListenerType type,
                                                  ConnectorListener* listener)
  {
    m_listeners->removeListener(type, listener);
  }
} // namespace RTC
