/*
 * Keeps one record per component, with its factory, names, a listed flag and a state, all under
 * m_mutex. The flag and the state move independently: a component can be off the list and still
 * wait for deletion. queueFinalised puts a component in PendingDeletion and wakes waitForQueued,
 * takeQueued hands out the oldest one as Finalised, and the caller can then forget the record or
 * keep it. The helpers find, recordOf and anyQueued take no lock, so their callers must hold it.
 */
#include "detail/ComponentRegistry.h"

#include <rtm/RTObject.h>

#include <algorithm>

namespace RTC
{
  namespace detail
  {
    // A component that already has a record keeps its listed flag and state; the context type
    // stays empty until describe sets it.
    void ComponentRegistry::addCreated(RTObject_impl* comp, FactoryBase* factory,
                                       const std::string& instanceName)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      Record& record = recordOf(comp);
      record.factory = factory;
      record.instanceName = instanceName;
      record.contextType.clear();
    }

    void ComponentRegistry::describe(RTObject_impl* comp, const std::string& instanceName,
                                     const std::string& contextType)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto it = find(comp);
      if (it == m_records.end())
        return;
      it->instanceName = instanceName;
      it->contextType = contextType;
    }

    bool ComponentRegistry::enlist(RTObject_impl* comp)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto it = find(comp);
      if (it == m_records.end())
        {
          recordOf(comp).listed = true;
          return true;
        }
      if (it->listed)
        return false;
      it->listed = true;
      // Moves the record to the end so that listed components stay in the order they were
      // enlisted: with A, B, C on record, enlisting A gives B, C, A.
      std::rotate(it, it + 1, m_records.end());
      return true;
    }

    bool ComponentRegistry::delist(RTObject_impl* comp)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto it = find(comp);
      if (it == m_records.end() || !it->listed)
        return false;
      it->listed = false;
      // A record with neither a factory nor a finalisation state holds nothing that is needed
      // later; the others stay for takeQueued, forget or takeKept.
      if (it->factory == nullptr && it->state == ComponentState::Created)
        m_records.erase(it);
      return true;
    }

    std::vector<RTObject_impl*> ComponentRegistry::listed()
    {
      std::vector<RTObject_impl*> result;
      visitListed([&](RTObject_impl* comp) { result.push_back(comp); });
      return result;
    }

    // visit runs with m_mutex held, so it must not call back into the registry: the mutex is not
    // recursive.
    void ComponentRegistry::visitListed(const std::function<void(RTObject_impl*)>& visit)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      for (const Record& record : m_records)
        if (record.listed)
          visit(record.component);
    }

    // An unlisted component with no factory is known only while it is PendingDeletion or
    // Finalised; an Orphaned one is not.
    bool ComponentRegistry::knows(RTObject_impl* comp)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto it = find(comp);
      return it != m_records.end() && (it->listed || it->factory != nullptr || isFinalised(*it));
    }

    bool ComponentRegistry::isFinalised(RTObject_impl* comp)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto it = find(comp);
      return it != m_records.end() && isFinalised(*it);
    }

    // Returns false when the component is already queued or Finalised, so it is not queued twice.
    // A component without a record gets one, and an Orphaned one can still be queued.
    bool ComponentRegistry::queueFinalised(RTObject_impl* comp)
    {
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        Record& record = recordOf(comp);
        if (isFinalised(record))
          return false;
        record.state = ComponentState::PendingDeletion;
        // The counter gives the queue its order, since enlist can change the order of m_records.
        record.queuedAt = m_queueCount++;
      }
      m_queued.notify_all();
      return true;
    }

    bool ComponentRegistry::hasQueued()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return anyQueued();
    }

    // Picks the lowest queuedAt, so 3 goes before 7 wherever the records stand. Marking the record
    // Finalised under the same lock keeps a second caller from getting the same component.
    RTObject_impl* ComponentRegistry::takeQueued()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      Record* first = nullptr;
      for (Record& record : m_records)
        if (record.state == ComponentState::PendingDeletion &&
            (first == nullptr || record.queuedAt < first->queuedAt))
          first = &record;
      if (first == nullptr)
        return nullptr;
      first->state = ComponentState::Finalised;
      return first->component;
    }

    // Takes a component out of the queue without dropping its record: PendingDeletion becomes
    // Finalised, while one that was not finalised becomes Orphaned.
    void ComponentRegistry::keep(RTObject_impl* comp)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto it = find(comp);
      if (it != m_records.end())
        it->state = isFinalised(*it) ? ComponentState::Finalised : ComponentState::Orphaned;
    }

    // The factory is returned because the record that held it is gone afterwards. Null means
    // either an unknown component or one with no factory on record.
    FactoryBase* ComponentRegistry::forget(RTObject_impl* comp)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto it = find(comp);
      if (it == m_records.end())
        return nullptr;
      FactoryBase* factory = it->factory;
      m_records.erase(it);
      return factory;
    }

    bool ComponentRegistry::noneListed()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return std::none_of(m_records.begin(), m_records.end(),
                          [](const Record& record) { return record.listed; });
    }

    bool ComponentRegistry::noneListedOrQueued()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      return std::none_of(m_records.begin(), m_records.end(), [](const Record& record) {
        return record.listed || record.state == ComponentState::PendingDeletion;
      });
    }

    // Listed components come first in list order, then the unlisted queued ones by queuedAt; one
    // that is both appears once, among the listed.
    std::vector<RTObject_impl*> ComponentRegistry::listedAndQueued()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      std::vector<const Record*> queued;
      std::vector<RTObject_impl*> result;
      for (const Record& record : m_records)
        {
          if (record.listed)
            result.push_back(record.component);
          else if (record.state == ComponentState::PendingDeletion)
            queued.push_back(&record);
        }
      std::sort(queued.begin(), queued.end(),
                [](const Record* a, const Record* b) { return a->queuedAt < b->queuedAt; });
      for (const Record* record : queued)
        result.push_back(record->component);
      return result;
    }

    std::vector<std::string>
    ComponentRegistry::madeWith(const std::set<const FactoryBase*>& factories,
                                const std::set<std::string>& contextTypes)
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      std::vector<std::string> names;
      for (const Record& record : m_records)
        if (record.factory != nullptr &&
            (factories.count(record.factory) != 0 || contextTypes.count(record.contextType) != 0))
          names.push_back(record.instanceName);
      return names;
    }

    // The components themselves are asked for their names under the lock, so listed and kept ones
    // must still exist.
    std::vector<std::string> ComponentRegistry::unfinishedNames()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      std::vector<std::string> names;
      for (const Record& record : m_records)
        if (record.listed)
          names.push_back(record.component->getInstanceName());
      for (const Record& record : m_records)
        if (!record.listed && isKept(record))
          names.push_back(record.component->getInstanceName());
      return names;
    }

    // The kept pairs are collected first, because the erase drops all unlisted records, queued
    // ones included. Listed records stay but lose their factory and state, so a later delist
    // erases them.
    std::vector<std::pair<RTObject_impl*, FactoryBase*>> ComponentRegistry::takeKept()
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      std::vector<std::pair<RTObject_impl*, FactoryBase*>> kept;
      for (const Record& record : m_records)
        if (!record.listed && isKept(record) && record.factory != nullptr)
          kept.emplace_back(record.component, record.factory);
      m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                     [](const Record& record) { return !record.listed; }),
                      m_records.end());
      for (Record& record : m_records)
        {
          record.factory = nullptr;
          record.state = ComponentState::Created;
        }
      return kept;
    }

    // Returns false only after stopWaiting, even if something is queued. A timeout also gives
    // true, so the caller still has to check whether anything is there to take.
    bool ComponentRegistry::waitForQueued(Clock::time_point until)
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      auto wake = [this] { return m_waitingStopped || anyQueued(); };
      // The largest time point means no deadline; it gets a plain wait because converting it to
      // another clock can overflow.
      if (until == Clock::time_point::max())
        m_queued.wait(lock, wake);
      else
        m_queued.wait_until(lock, until, wake);
      return !m_waitingStopped;
    }

    void ComponentRegistry::stopWaiting()
    {
      {
        // The flag is set under the lock so that a waiter between its check and its sleep cannot
        // miss the notification.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_waitingStopped = true;
      }
      m_queued.notify_all();
    }

    std::vector<ComponentRegistry::Record>::iterator ComponentRegistry::find(RTObject_impl* comp)
    {
      return std::find_if(m_records.begin(), m_records.end(),
                          [comp](const Record& record) { return record.component == comp; });
    }

    // A new record is not listed and made by no factory.
    ComponentRegistry::Record& ComponentRegistry::recordOf(RTObject_impl* comp)
    {
      // The reference points into a vector: adding or erasing a record can invalidate it, so use
      // it only under the same lock.
      auto it = find(comp);
      if (it != m_records.end())
        return *it;
      m_records.push_back(Record{comp, nullptr, "", "", ComponentState::Created, false, 0});
      return m_records.back();
    }

    bool ComponentRegistry::anyQueued()
    {
      return std::any_of(m_records.begin(), m_records.end(), [](const Record& record) {
        return record.state == ComponentState::PendingDeletion;
      });
    }

    bool ComponentRegistry::isFinalised(const Record& record)
    {
      return record.state == ComponentState::PendingDeletion ||
             record.state == ComponentState::Finalised;
    }

    bool ComponentRegistry::isKept(const Record& record)
    {
      return record.state == ComponentState::Finalised || record.state == ComponentState::Orphaned;
    }
  } // namespace detail
} // namespace RTC
